#include "fuzz/fuzz_host.h"

#include <cstdio>
#include <cstring>

namespace fuzzhost {

namespace {

// Parameter indexes of the fixed blocks, and the dataset room of each builder.
constexpr int32_t kDriveFixedFirst = 2;
constexpr int32_t kDriveFixedLast = 5;
constexpr int32_t kSpecialIOFixedFirst = 1;
constexpr int32_t kSpecialIOFixedLast = 2;
constexpr uint32_t kDriveDatasets = 8;
constexpr uint32_t kSpecialIODatasets = 10;

constexpr int32_t kDriveChannel = 0;
constexpr int32_t kSpecialIOChannel = 1;
constexpr int32_t kRecordChannel = 3;

std::string Format(const char* format, long long a = 0, long long b = 0, long long c = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

}  // namespace

void FuzzHost::Violation(const std::string& what) {
    ++violations_;
    handler_(what, context_);
}

Answer FuzzHost::Begin(int32_t* status) {
    Answer answer = reader_.ReadAnswer();
    if (status == nullptr) {
        Violation("a unit tree operation without a status out-parameter");
        answer.deliver = false;
        answer.status = kExhaustedStatus;
        return answer;
    }
    *status = answer.status;
    return answer;
}

HRESULT STDMETHODCALLTYPE FuzzHost::QueryInterface(const IID&, void** out) {
    Violation("QueryInterface on a host object: the plug-in borrows them");
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FuzzHost::AddRef() {
    Violation("AddRef on a host object: the plug-in borrows them");
    return 1;
}

ULONG STDMETHODCALLTYPE FuzzHost::Release() {
    Violation("Release on a host object: the plug-in borrows them");
    return 1;
}

HRESULT STDMETHODCALLTYPE FuzzHost::Reserved0() {
    Violation("Reserved0 called");
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FuzzHost::GetInterface(const GUID* iid, void** out) {
    if (iid == nullptr || out == nullptr) {
        Violation("GetInterface with a null argument");
        return E_POINTER;
    }
    // One byte per request: its low four bits all set withhold the interface.
    const bool withhold = !reader_.Exhausted() && (reader_.Byte() & 0x0F) == 0x0F;
    if (!withhold && IsEqualGUID(*iid, IID_IPhUnitTree)) {
        *out = static_cast<IPhUnitTree*>(this);
        unitTreeGiven_ = true;
        return S_OK;
    }
    if (!withhold && IsEqualGUID(*iid, IID_IPhMessageLog)) {
        *out = static_cast<IPhMessageLog*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE FuzzHost::GetParameterValue(UnitId unit, int32_t index,
                                                      const uint8_t** data, uint8_t* length,
                                                      int32_t zero, int32_t* status) {
    if (data == nullptr || length == nullptr) {
        Violation("GetParameterValue with a null out-parameter");
        return E_POINTER;
    }
    if (zero != 0) Violation(Format("GetParameterValue with %lld as its fourth argument", zero));
    if (phase_ != Phase::Compile) Violation("a parameter read outside a compilation");
    // The previous parameter's bytes are valid only until this call.
    parameterBytes_.reset();
    const Answer answer = Begin(status);
    uint8_t count = 0;
    if (answer.Delivers()) {
        count = reader_.Byte();
        if (answer.null) {
            *data = nullptr;
        } else {
            parameterBytes_.reset(new uint8_t[count]);
            reader_.Fill(parameterBytes_.get(), count);
            *data = parameterBytes_.get();
        }
        *length = count;
    }
    if (index == 0) {
        RecordTrack& track = records_[unit];
        track = RecordTrack{};
        track.started = true;
        if (answer.Succeeded() && !answer.null && count >= 1) {
            track.datasetCount = parameterBytes_[0];
        }
    } else if (index >= 1 && index <= 5 && answer.Succeeded()) {
        records_[unit].parameterLength[index] += count;
    }
    return answer.result;
}

HRESULT STDMETHODCALLTYPE FuzzHost::GetFirstChild(UnitId, UnitId* child, int32_t* status) {
    if (child == nullptr) {
        Violation("GetFirstChild with a null out-parameter");
        return E_POINTER;
    }
    const Answer answer = Begin(status);
    if (answer.Delivers()) *child = reader_.Number();
    return answer.result;
}

HRESULT STDMETHODCALLTYPE FuzzHost::GetUnitStatus(UnitId, int32_t kind, uint16_t* word,
                                                  int32_t* status) {
    if (word == nullptr) {
        Violation("GetUnitStatus with a null out-parameter");
        return E_POINTER;
    }
    if (kind != 0 && kind != 1) Violation(Format("GetUnitStatus of kind %lld", kind));
    if (kind == 0 && phase_ == Phase::Compile) {
        Violation("a kind-0 status read during a compilation");
    }
    const Answer answer = Begin(status);
    if (answer.Delivers()) *word = reader_.Word();
    return answer.result;
}

HRESULT STDMETHODCALLTYPE FuzzHost::GetUnitLocation(UnitId, UnitLocation* location,
                                                    int32_t* status) {
    if (location == nullptr) {
        Violation("GetUnitLocation with a null out-parameter");
        return E_POINTER;
    }
    const Answer answer = Begin(status);
    locationRead_ = true;
    lastLocationStatus_ = answer.status;
    if (answer.Delivers()) {
        uint8_t bytes[sizeof(UnitLocation)];
        reader_.Fill(bytes, sizeof bytes);
        std::memcpy(location, bytes, sizeof bytes);
    }
    return answer.result;
}

HRESULT STDMETHODCALLTYPE FuzzHost::GetNextSibling(UnitId, UnitId* next, int32_t* status) {
    if (next == nullptr) {
        Violation("GetNextSibling with a null out-parameter");
        return E_POINTER;
    }
    const Answer answer = Begin(status);
    if (answer.Delivers()) *next = reader_.Number();
    return answer.result;
}

HRESULT STDMETHODCALLTYPE FuzzHost::GetChildCount(UnitId, uint32_t* count, int32_t* status) {
    if (count == nullptr) {
        Violation("GetChildCount with a null out-parameter");
        return E_POINTER;
    }
    const Answer answer = Begin(status);
    if (answer.Delivers()) *count = reader_.SmallNumber(kCountLimit);
    return answer.result;
}

const uint8_t* FuzzHost::KeepDefinitionBytes(size_t count, bool null) {
    if (null) return nullptr;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[count]);
    reader_.Fill(bytes.get(), count);
    definitionBytes_.push_back(std::move(bytes));
    return definitionBytes_.back().get();
}

HRESULT STDMETHODCALLTYPE FuzzHost::GetDefinitionValue(UnitId unit, int32_t index, int32_t kind,
                                                       void* value, uint16_t* length,
                                                       int32_t* status) {
    if (value == nullptr) {
        Violation("GetDefinitionValue without a value buffer");
        return E_POINTER;
    }
    if (kind != 0 && kind != 1 && kind != 3) {
        Violation(Format("GetDefinitionValue of kind %lld", kind));
    }
    const Answer answer = Begin(status);
    uint32_t number = 0;
    uint16_t count = 0;
    if (answer.Delivers()) {
        if (kind == 0) {
            const uint8_t byte = reader_.Byte();
            std::memcpy(value, &byte, sizeof byte);
        } else if (kind == 1) {
            number = reader_.SmallNumber(kKindLimit);
            std::memcpy(value, &number, sizeof number);
        } else if (kind == 3) {
            if (length == nullptr) {
                Violation("a byte-string definition read without a length out-parameter");
                return E_POINTER;
            }
            count = answer.wideLength ? reader_.Word() : reader_.Byte();
            // The whole pointer is written: the plug-in's buffer must hold one.
            const uint8_t* bytes = KeepDefinitionBytes(count, answer.null);
            std::memcpy(value, &bytes, sizeof bytes);
            *length = count;
        }
    }
    if (index == 0 && kind == 1) {
        // A kind that could not be read counts as kind 0.
        channelKind_ = answer.Succeeded() ? static_cast<int32_t>(number) : 0;
    }
    if (kind == 3 && (index == 0 || index == 1)) {
        RecordTrack& track = records_[unit];
        if (index == 0) {
            track.typeRead = answer.Succeeded();
            track.typeLength = count;
        } else {
            track.maskRead = answer.Succeeded();
            track.maskLength = count;
        }
    }
    return answer.result;
}

HRESULT STDMETHODCALLTYPE FuzzHost::SetUnitData(UnitId, const uint32_t* values, int32_t count,
                                                int32_t* status) {
    if (phase_ != Phase::Compile) Violation("unit data written outside a compilation");
    // A channel's kind code or the seven-value module record.
    if (count != 1 && count != 7) Violation(Format("unit data of %lld values", count));
    if (values == nullptr) {
        Violation("unit data without values");
    } else {
        // Read every value, as a host copying them would.
        uint32_t sum = 0;
        for (int32_t i = 0; i < count; ++i) sum += values[i];
        static_cast<void>(sum);
    }
    return Begin(status).result;
}

HRESULT STDMETHODCALLTYPE FuzzHost::SetCompiledData(UnitId unit, const uint8_t* data,
                                                    int32_t length, int32_t* status) {
    if (phase_ != Phase::Compile) Violation("compiled data written outside a compilation");
    if (length < 0 || length > kMaxRecordLength) {
        Violation(Format("a compiled record of %lld bytes", length));
    } else if (data == nullptr) {
        Violation("a compiled record without bytes");
    } else {
        // Copied as a host does: every byte up to the length is read.
        const std::vector<uint8_t> record(data, data + length);
        ++recordsWritten_;
        if (channelKind_ == kRecordChannel) {
            if (length != 4) Violation(Format("a kind-3 channel record of %lld bytes", length));
        } else if (channelKind_ == kDriveChannel) {
            CheckDriveRecord(unit, record);
        } else if (channelKind_ == kSpecialIOChannel) {
            CheckSpecialIORecord(unit, record);
        } else {
            Violation(Format("a compiled record in a channel of kind %lld", channelKind_));
        }
    }
    return Begin(status).result;
}

void FuzzHost::CheckDriveRecord(UnitId unit, const std::vector<uint8_t>& record) {
    auto found = records_.find(unit);
    if (found == records_.end() || !found->second.started) {
        Violation(Format("a drive record for unit %lld whose parameter 0 was not read", unit));
        return;
    }
    const RecordTrack& track = found->second;
    if (!track.typeRead || !track.maskRead) {
        Violation(Format("a drive record for unit %lld after a failed definition read", unit));
        return;
    }
    uint32_t fixedLength = 0;
    for (int32_t index = kDriveFixedFirst; index <= kDriveFixedLast; ++index) {
        fixedLength += track.parameterLength[index];
    }
    const uint32_t content =
        fixedLength + track.typeLength + track.maskLength + 3 + track.datasetCount;
    if (track.datasetCount > kDriveDatasets) {
        Violation(Format("a drive record with %lld dataset entries", track.datasetCount));
    }
    if (content > kMaxContentLength) {
        Violation(Format("a drive record for %lld content bytes (fixed %lld, type %lld)", content,
                         fixedLength, track.typeLength));
        return;
    }
    if (record.size() != content + 2) {
        Violation(Format("a drive record of %lld bytes where %lld were delivered", record.size(),
                         content + 2));
        return;
    }
    if (record[0] != (fixedLength & 0xFF)) {
        Violation(Format("drive record byte 0 is %lld, fixed block %lld", record[0], fixedLength));
    }
    if (record[1] != (track.typeLength & 0xFF)) {
        Violation(
            Format("drive record byte 1 is %lld, drive type %lld", record[1], track.typeLength));
    }
}

void FuzzHost::CheckSpecialIORecord(UnitId unit, const std::vector<uint8_t>& record) {
    auto found = records_.find(unit);
    if (found == records_.end() || !found->second.started) {
        Violation(
            Format("a special I/O record for unit %lld whose parameter 0 was not read", unit));
        return;
    }
    const RecordTrack& track = found->second;
    uint32_t fixedLength = 0;
    for (int32_t index = kSpecialIOFixedFirst; index <= kSpecialIOFixedLast; ++index) {
        fixedLength += track.parameterLength[index];
    }
    const uint32_t content = fixedLength + 6 + track.datasetCount;
    if (track.datasetCount > kSpecialIODatasets) {
        Violation(Format("a special I/O record with %lld dataset entries", track.datasetCount));
    }
    if (content > kMaxContentLength) {
        Violation(Format("a special I/O record for %lld content bytes (fixed %lld)", content,
                         fixedLength));
        return;
    }
    if (record.size() != content + 1) {
        Violation(Format("a special I/O record of %lld bytes where %lld were delivered",
                         record.size(), content + 1));
        return;
    }
    if (record[0] != ((fixedLength - 3) & 0xFF)) {
        Violation(
            Format("special I/O record byte 0 is %lld, fixed block %lld", record[0], fixedLength));
    }
}

HRESULT STDMETHODCALLTYPE FuzzHost::SetUnitStatus(UnitId, int32_t kind, uint16_t value,
                                                  int32_t* status) {
    if (phase_ != Phase::Analyze) Violation("a unit marked outside an analysis");
    if (kind != 1 || (value != 1 && value != 2)) {
        Violation(Format("SetUnitStatus of kind %lld with value %lld", kind, value));
    }
    return Begin(status).result;
}

HRESULT FuzzHost::Message(uint16_t length, const char* text) {
    ++messagesSent_;
    if (text == nullptr) {
        Violation("a message without a text");
    } else if (std::strlen(text) != length) {
        Violation(Format("a message text of %lld characters sent with length %lld",
                         static_cast<long long>(std::strlen(text)), length));
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FuzzHost::ReportError(UnitLocation, uint16_t length, const char* text,
                                                int32_t, uint16_t, uint16_t, uint16_t) {
    return Message(length, text);
}

HRESULT STDMETHODCALLTYPE FuzzHost::ReportWarning(UnitLocation, uint16_t length, const char* text,
                                                  int32_t, uint16_t, uint16_t, uint16_t) {
    return Message(length, text);
}

HRESULT STDMETHODCALLTYPE FuzzHost::ReportInfo(UnitLocation, uint16_t length, const char* text,
                                               int32_t, uint16_t, uint16_t, uint16_t) {
    return Message(length, text);
}

}  // namespace fuzzhost
