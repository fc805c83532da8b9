/*
 * Plays the host for a plug-in under fuzzing: the answers to its reads come from the fuzz input
 * through reader_, and its calls are checked against the rules of the current phase_. What was
 * delivered for a unit is kept in records_, from the read of parameter 0 on. When the plug-in
 * writes a compiled record, the expected one is built independently from those bytes and compared;
 * a message about a record is checked against the same bytes. channelKind_, set by the latest
 * channel kind read, selects the rules for both. Breaches end in Violation.
 */
#include "fuzz/fuzz_host.h"

#include <cstdio>
#include <cstring>

#include "host/ph_codes.h"

namespace fuzzhost {

namespace {

// Parameter indexes of the fixed blocks, and the dataset room of each builder.
constexpr int32_t kDriveFixedFirst = 2;
// The dataset entries follow directly, so a drive's first entry is parameter 6.
constexpr int32_t kDriveFixedLast = 5;
constexpr int32_t kSpecialIOFixedFirst = 1;
// Here the first dataset entry is parameter 3.
constexpr int32_t kSpecialIOFixedLast = 2;
// Eight entries fill the one-byte masks of a drive record; the ten of a special I/O record need
// its two-byte masks.
constexpr uint32_t kDriveDatasets = 8;
constexpr uint32_t kSpecialIODatasets = 10;

// Texts of the record findings.
constexpr const char* kTooManyDriveDatasetsText =
    "Too many Datasets! Maximum number of Datasets is 8";
// Message compares these texts character by character, so they must equal what the plug-in sends;
// a text that differs goes unchecked.
constexpr const char* kTooManySpecialIODatasetsText =
    "Too many Datasets! Maximum number of Datasets is 10";
// The two maximum lengths differ by one because a drive record starts with two length bytes and a
// special I/O record with one. The content limit behind them is the same.
constexpr const char* kRecordTooLongText = "Compiled data too long! Maximum length is 108 bytes";
constexpr const char* kSpecialIORecordTooLongText =
    "Compiled data too long! Maximum length is 107 bytes";

// All three numbers are always passed, and snprintf ignores those the format does not use. Each
// must be printed with %lld, since every argument is widened to long long. Texts are cut at 255
// characters.
std::string Format(const char* format, long long a = 0, long long b = 0, long long c = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

}  // namespace

// If the handler returns, the caller simply goes on, so a caller that cannot continue, for example
// with a null pointer, has to return by itself.
void FuzzHost::Violation(const std::string& what) {
    ++violations_;
    handler_(what, context_);
}

// The common start of the unit tree operations: checks that no message is owed, takes the next
// answer from the input and writes its status. GetUnitLocation passes locationRead as true,
// because the plug-in has to read the location before it can send the message it owes.
Answer FuzzHost::Begin(int32_t* status, bool locationRead) {
    if (!locationRead) CheckNoFindingPending("the next host operation");
    Answer answer = reader_.ReadAnswer();
    if (status == nullptr) {
        Violation("a unit tree operation without a status out-parameter");
        // Without a place for the status, the answer is turned into one that delivers nothing, so
        // the calling method leaves its out-parameters alone.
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

// Nothing is counted; the host's lifetime does not depend on the plug-in.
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
    // A byte of 0x2F withholds the interface, 0x2E does not. An exhausted input withholds nothing.
    if (!withhold && IsEqualGUID(*iid, IID_IPhUnitTree)) {
        *out = static_cast<IPhUnitTree*>(this);
        unitTreeGiven_ = true;
        return S_OK;
    }
    if (!withhold && IsEqualGUID(*iid, IID_IPhMessageLog)) {
        *out = static_cast<IPhMessageLog*>(this);
        // GetParameterValue demands a message only once the log has been given, since without it
        // the plug-in has no way to send one.
        messageLogGiven_ = true;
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
    // Stays 0 when nothing is delivered, so the loop that keeps the bytes below then has nothing
    // to copy.
    uint8_t count = 0;
    if (answer.Delivers()) {
        count = reader_.Byte();
        // A null pointer can come with a length above zero; the plug-in's record must then hold
        // that many zero bytes.
        if (answer.null) {
            *data = nullptr;
        } else {
            // The array is exactly as long as the length reported, so that a read beyond it leaves
            // the allocation, where a memory checker can notice it.
            parameterBytes_.reset(new uint8_t[count]);
            reader_.Fill(parameterBytes_.get(), count);
            *data = parameterBytes_.get();
        }
        *length = count;
    }
    if (index == 0) {
        // Reading parameter 0 begins a new record for the unit and forgets what was kept before,
        // even if this read fails.
        RecordTrack& track = records_[unit];
        track = RecordTrack{};
        track.started = true;
    }
    if (answer.Succeeded()) {
        std::vector<uint8_t>& kept = records_[unit].parameters[index];
        // Bytes are appended, so a parameter read twice after the same parameter 0 counts twice in
        // the expected record.
        for (size_t i = 0; i < count; ++i) kept.push_back(answer.null ? 0 : parameterBytes_[i]);
    }
    // The dataset count is known from here on, so a count above the channel's room makes a message
    // due at once: 9 in a drive channel does, 8 does not. The next operation other than a location
    // read reports it if it has not come.
    if (index == 0 && answer.Succeeded() && messageLogGiven_) {
        const uint32_t datasets = records_[unit].DatasetCount();
        if (channelKind_ == kDriveChannel && datasets > kDriveDatasets) {
            pendingFinding_ = kTooManyDriveDatasetsMessage;
        } else if (channelKind_ == kSpecialIOChannel && datasets > kSpecialIODatasets) {
            pendingFinding_ = kTooManySpecialIODatasetsMessage;
        }
        pendingUnit_ = unit;
    }
    return answer.result;
}

HRESULT STDMETHODCALLTYPE FuzzHost::GetFirstChild(UnitId, UnitId* child, int32_t* status) {
    if (child == nullptr) {
        Violation("GetFirstChild with a null out-parameter");
        return E_POINTER;
    }
    const Answer answer = Begin(status);
    // The id is any number from the input, so a walk through the tree can meet the same unit more
    // than once. That is why records_ restarts a unit at its parameter 0.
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
    // The kind-0 change bits belong to the analysis; a compilation may look at kind 1 only.
    if (kind == 0 && phase_ == Phase::Compile) {
        Violation("a kind-0 status read during a compilation");
    }
    const Answer answer = Begin(status);
    if (answer.Delivers()) *word = reader_.Word();
    return answer.result;
}

HRESULT STDMETHODCALLTYPE FuzzHost::GetUnitLocation(UnitId unit, UnitLocation* location,
                                                    int32_t* status) {
    if (location == nullptr) {
        Violation("GetUnitLocation with a null out-parameter");
        return E_POINTER;
    }
    const Answer answer = Begin(status, true);
    // The unit is noted even when the read fails: a message carries no unit id, and CheckFinding
    // ties it to the unit whose location was read last.
    locationRead_ = true;
    locationUnit_ = unit;
    locationUnitKnown_ = true;
    lastLocationStatus_ = answer.status;
    // Stays all zero when nothing is delivered, and the position kept below is then taken from
    // that zeroed location.
    UnitLocation delivered{};
    if (answer.Delivers()) {
        uint8_t bytes[sizeof(UnitLocation)];
        reader_.Fill(bytes, sizeof bytes);
        std::memcpy(location, bytes, sizeof bytes);
        std::memcpy(&delivered, bytes, sizeof bytes);
    }
    auto found = records_.find(unit);
    // Positions collect only for units that already have a track. The expected record uses the
    // first one, so a later location read does not change it.
    if (found != records_.end()) found->second.positions.push_back(PositionOf(delivered));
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
    // The count is drawn independently of the children and siblings delivered, so it need not
    // agree with what a walk finds.
    if (answer.Delivers()) *count = reader_.SmallNumber(kCountLimit);
    return answer.result;
}

// The buffers are collected and not replaced, because the plug-in still uses the type's bytes
// while it reads the mask. Growing the list does not move the arrays, so pointers given out
// earlier stay valid. A null answer takes no bytes from the input.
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
    const uint8_t* lastDefinition = nullptr;
    if (answer.Delivers()) {
        if (kind == 0) {
            const uint8_t byte = reader_.Byte();
            std::memcpy(value, &byte, sizeof byte);
        } else if (kind == 1) {
            number = reader_.SmallNumber(kKindLimit);
            std::memcpy(value, &number, sizeof number);
        } else if (kind == 3) {
            // The length pointer matters for kind 3 alone, so the other kinds may pass null. By
            // this point the answer has been taken and the status written.
            if (length == nullptr) {
                Violation("a byte-string definition read without a length out-parameter");
                return E_POINTER;
            }
            // A plain length ends at 255. A wide one reaches 65535, more than the single length
            // byte of a drive record can express.
            count = answer.wideLength ? reader_.Word() : reader_.Byte();
            // The whole pointer is written: the plug-in's buffer must hold one.
            const uint8_t* bytes = KeepDefinitionBytes(count, answer.null);
            std::memcpy(value, &bytes, sizeof bytes);
            lastDefinition = bytes;
            *length = count;
        }
    }
    // The kind holds for the records and messages that follow, until definition 0 is next read as
    // a number.
    if (index == 0 && kind == 1) {
        // A kind that could not be read counts as kind 0 in an analysis; a
        // compilation compiles nothing of such a channel.
        channelKind_ = answer.Succeeded()         ? static_cast<int32_t>(number)
                       : phase_ == Phase::Compile ? kKindUnread
                                                  : 0;
    }
    // Byte strings 0 and 1 are a drive's type and mask. Unlike parameters they replace what was
    // kept, so the latest read counts.
    if (kind == 3 && (index == 0 || index == 1)) {
        RecordTrack& track = records_[unit];
        std::vector<uint8_t> bytes;
        if (answer.Delivers() && !answer.null) bytes.assign(lastDefinition, lastDefinition + count);
        // A null pointer with a length stands for that many zero bytes, as it does for parameters.
        if (answer.Delivers() && answer.null) bytes.assign(count, 0);
        if (index == 0) {
            // Kept apart from the bytes, because an empty type that was read is allowed in a
            // record while a failed read forbids the record.
            track.typeRead = answer.Succeeded();
            track.type = bytes;
        } else {
            track.maskRead = answer.Succeeded();
            track.mask = bytes;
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
    // The answer is taken after the checks, so a violation that returns does not shift how the
    // rest of the input is read.
    return Begin(status).result;
}

HRESULT STDMETHODCALLTYPE FuzzHost::SetCompiledData(UnitId unit, const uint8_t* data,
                                                    int32_t length, int32_t* status) {
    if (phase_ != Phase::Compile) Violation("compiled data written outside a compilation");
    // A length outside the range is reported without touching the data, as the copy below could
    // otherwise run past the plug-in's buffer.
    if (length < 0 || length > kMaxRecordLength) {
        Violation(Format("a compiled record of %lld bytes", length));
    } else if (data == nullptr) {
        Violation("a compiled record without bytes");
    } else {
        // Copied as a host does: every byte up to the length is read.
        const std::vector<uint8_t> record(data, data + length);
        ++recordsWritten_;
        // The channel's kind decides the check: a fixed length of 4 for kind 3, a full comparison
        // for drives and special I/O, and no record at all for other kinds.
        if (channelKind_ == kChannelWithoutHandle) {
            if (length != 4) Violation(Format("a kind-3 channel record of %lld bytes", length));
        } else if (channelKind_ == kDriveChannel || channelKind_ == kSpecialIOChannel) {
            const bool drive = channelKind_ == kDriveChannel;
            const char* what = drive ? "drive record" : "special I/O record";
            auto found = records_.find(unit);
            // A definition read alone also creates a track, so its existence is not enough;
            // started tells whether parameter 0 was read.
            if (found == records_.end() || !found->second.started) {
                Violation(std::string("a ") + what +
                          Format(" for unit %lld whose parameter 0 was not read", unit));
            } else {
                std::string why;
                const std::vector<uint8_t> expected =
                    drive ? ExpectedDriveRecord(found->second, &why)
                          : ExpectedSpecialIORecord(found->second, &why);
                CompareRecord(what, unit, record, expected, why);
            }
        } else if (channelKind_ == kKindUnread) {
            Violation("a compiled record in a channel whose kind could not be read");
        } else {
            Violation(Format("a compiled record in a channel of kind %lld", channelKind_));
        }
    }
    return Begin(status).result;
}

// The count is the first byte of parameter 0, and 0 when that parameter is empty or was not read
// successfully.
uint32_t FuzzHost::RecordTrack::DatasetCount() const { return ParameterByte(0, 0); }

// Missing bytes read as 0, so a dataset entry cut short after its id has usage 0 and no high
// priority.
uint8_t FuzzHost::RecordTrack::ParameterByte(int32_t index, size_t offset) const {
    auto found = parameters.find(index);
    if (found == parameters.end() || offset >= found->second.size()) return 0;
    return found->second[offset];
}

// Both ends are included. A parameter that was not read adds nothing, so the block gets shorter
// and the bytes after the gap move forward.
std::vector<uint8_t> FuzzHost::RecordTrack::Concatenated(int32_t first, int32_t last) const {
    std::vector<uint8_t> bytes;
    for (int32_t index = first; index <= last; ++index) {
        auto found = parameters.find(index);
        if (found != parameters.end()) {
            bytes.insert(bytes.end(), found->second.begin(), found->second.end());
        }
    }
    return bytes;
}

namespace {

// Bit n stands for dataset entry n. Sixteen bits hold the ten entries of a special I/O unit.
struct Masks {
    uint16_t used = 0;
    uint16_t highPriority = 0;
    uint16_t usageOne = 0;
};

// The dataset entries' masks and ids, from the parameters from `first` on.
template <class Track>
Masks DatasetMasks(const Track& track, int32_t first, uint32_t count, std::vector<uint8_t>* ids) {
    // Entries {0x11, 1, 1} and {0x12, 2, 0} give used 3, highPriority 1, usageOne 1 and the ids
    // 0x11, 0x12.
    Masks masks;
    for (uint32_t entry = 0; entry < count; ++entry) {
        const int32_t index = first + static_cast<int32_t>(entry);
        // Both callers refuse a count above their limit first; a shift by 32 or more would be
        // undefined.
        const uint16_t bit = static_cast<uint16_t>(1u << entry);
        const uint8_t usage = track.ParameterByte(index, 1);
        if (usage == 1 || usage == 2) masks.used |= bit;
        if (usage == 1) masks.usageOne |= bit;
        if (track.ParameterByte(index, 2) == 1) masks.highPriority |= bit;
        ids->push_back(track.ParameterByte(index, 0));
    }
    return masks;
}

}  // namespace

// An empty result means that no record may be written, and why then says the reason. It cannot be
// mistaken for a record, which has at least its two length bytes.
std::vector<uint8_t> FuzzHost::ExpectedDriveRecord(const RecordTrack& track, std::string* why) {
    const uint32_t datasets = track.DatasetCount();
    std::vector<uint8_t> fixed = track.Concatenated(kDriveFixedFirst, kDriveFixedLast);
    // The 3 stands for the mask bytes, and each dataset adds one id byte. The two leading length
    // bytes are not counted: 16 + 4 + 4 + 3 + 2 gives 29 for a record of 31 bytes.
    const uint32_t content =
        static_cast<uint32_t>(fixed.size() + track.type.size() + track.mask.size()) + 3 + datasets;
    if (datasets > kDriveDatasets) {
        *why = Format("it has %lld dataset entries", datasets);
        return {};
    }
    if (content > kMaxContentLength) {
        *why = Format("its content would be %lld bytes", content);
        return {};
    }
    if (!track.typeRead || !track.maskRead) {
        *why = "a definition read failed";
        return {};
    }
    std::vector<uint8_t> ids;
    const Masks masks = DatasetMasks(track, kDriveFixedLast + 1, datasets, &ids);
    // An entry with priority 1 but a usage other than 1 or 2 sets a bit here that used lacks, and
    // that forbids the whole record.
    if ((masks.highPriority & ~masks.used) != 0) {
        *why = "a dataset of high priority is not used";
        return {};
    }
    // Byte 9 of the fixed block is the drive's position; an extension
    // template's is one less.
    constexpr size_t kPositionOffset = 9;
    // A block of nine bytes or fewer has no position byte, so no location read is asked for.
    if (fixed.size() > kPositionOffset) {
        if (track.positions.empty()) {
            *why = "its position was never read";
            return {};
        }
        const uint8_t low = static_cast<uint8_t>(track.positions.front() & 0xFF);
        // Position 5 stays 5 for a basic template and becomes 4 for an extension. An extension at
        // 0 wraps to 255.
        fixed[kPositionOffset] =
            track.ParameterByte(1, 0) == 2 ? static_cast<uint8_t>(low - 1) : low;
    }
    std::vector<uint8_t> record = {static_cast<uint8_t>(fixed.size()),
                                   static_cast<uint8_t>(track.type.size())};
    record.insert(record.end(), fixed.begin(), fixed.end());
    record.insert(record.end(), track.type.begin(), track.type.end());
    record.insert(record.end(), track.mask.begin(), track.mask.end());
    // One byte per mask is enough, as more than eight entries were refused above.
    record.push_back(static_cast<uint8_t>(masks.used));
    record.push_back(static_cast<uint8_t>(masks.highPriority));
    record.push_back(static_cast<uint8_t>(masks.usageOne));
    record.insert(record.end(), ids.begin(), ids.end());
    return record;
}

std::vector<uint8_t> FuzzHost::ExpectedSpecialIORecord(const RecordTrack& track, std::string* why) {
    const uint32_t datasets = track.DatasetCount();
    std::vector<uint8_t> fixed = track.Concatenated(kSpecialIOFixedFirst, kSpecialIOFixedLast);
    // The 6 is three masks of two bytes; the leading length byte is not counted, so the record is
    // one byte longer than its content.
    const uint32_t content = static_cast<uint32_t>(fixed.size()) + 6 + datasets;
    if (datasets > kSpecialIODatasets) {
        *why = Format("it has %lld dataset entries", datasets);
        return {};
    }
    if (content > kMaxContentLength) {
        *why = Format("its content would be %lld bytes", content);
        return {};
    }
    std::vector<uint8_t> ids;
    const Masks masks = DatasetMasks(track, kSpecialIOFixedLast + 1, datasets, &ids);
    if ((masks.highPriority & ~masks.used) != 0) {
        *why = "a dataset of high priority is not used";
        return {};
    }
    // Byte 1 of the fixed block is the unit's position.
    constexpr size_t kPositionOffset = 1;
    if (fixed.size() > kPositionOffset) {
        if (track.positions.empty()) {
            *why = "its position was never read";
            return {};
        }
        fixed[kPositionOffset] = static_cast<uint8_t>(track.positions.front() & 0xFF);
    }
    // The first byte is the block's length less three: 13 for a block of 16 bytes. For a block
    // shorter than three the subtraction wraps, so an empty one gives 253.
    std::vector<uint8_t> record = {static_cast<uint8_t>(fixed.size() - 3)};
    record.insert(record.end(), fixed.begin(), fixed.end());
    // The high byte goes first: a mask of 0x0203 is written as 02 03.
    for (uint16_t mask : {masks.used, masks.highPriority, masks.usageOne}) {
        record.push_back(static_cast<uint8_t>(mask >> 8));
        record.push_back(static_cast<uint8_t>(mask & 0xFF));
    }
    record.insert(record.end(), ids.begin(), ids.end());
    return record;
}

void FuzzHost::CompareRecord(const char* what, UnitId unit, const std::vector<uint8_t>& record,
                             const std::vector<uint8_t>& expected, const std::string& why) {
    const std::string name = std::string(what) + Format(" for unit %lld", unit);
    // The builders return an empty record exactly when writing is forbidden, and why then
    // completes the sentence.
    if (expected.empty()) {
        Violation(name + " was written although " + why);
        return;
    }
    // Equal sizes are settled first, so the loop can index both records. Only the first differing
    // byte is reported.
    if (record.size() != expected.size()) {
        Violation(name + Format(" of %lld bytes where %lld were delivered",
                                static_cast<long long>(record.size()),
                                static_cast<long long>(expected.size())));
        return;
    }
    for (size_t i = 0; i < record.size(); ++i) {
        if (record[i] != expected[i]) {
            Violation(name + Format(": byte %lld is %lld, not %lld", static_cast<long long>(i),
                                    record[i], expected[i]));
            return;
        }
    }
}

HRESULT STDMETHODCALLTYPE FuzzHost::SetUnitStatus(UnitId, int32_t kind, uint16_t value,
                                                  int32_t* status) {
    if (phase_ != Phase::Analyze) Violation("a unit marked outside an analysis");
    // Marks are set one bit per call: 1 or 2 is accepted, both together as 3 is not.
    if (kind != 1 || (value != 1 && value != 2)) {
        Violation(Format("SetUnitStatus of kind %lld with value %lld", kind, value));
    }
    return Begin(status).result;
}

HRESULT FuzzHost::Message(uint16_t length, const char* text) {
    // Messages are counted before any check, so one without a text counts too. They take no answer
    // from the input and do not pass through Begin, which would report the very finding being
    // sent.
    ++messagesSent_;
    if (text == nullptr) {
        Violation("a message without a text");
        return S_OK;
    }
    // The length is that of the text without its terminating zero.
    if (std::strlen(text) != length) {
        Violation(Format("a message text of %lld characters sent with length %lld",
                         static_cast<long long>(std::strlen(text)), length));
    }
    // The text alone tells which finding is meant. Other texts are accepted with no check beyond
    // the length.
    if (std::strcmp(text, kTooManyDriveDatasetsText) == 0) {
        CheckFinding(kTooManyDriveDatasetsMessage);
    } else if (std::strcmp(text, kTooManySpecialIODatasetsText) == 0) {
        CheckFinding(kTooManySpecialIODatasetsMessage);
    } else if (std::strcmp(text, kRecordTooLongText) == 0) {
        CheckFinding(kRecordTooLongMessage);
    } else if (std::strcmp(text, kSpecialIORecordTooLongText) == 0) {
        CheckFinding(kSpecialIORecordTooLongMessage);
    }
    return S_OK;
}

void FuzzHost::CheckFinding(uint32_t number) {
    const std::string name = Format("message %lld", number);
    // The unit is the one whose location was read last, so the plug-in must read a unit's location
    // right before it reports on that unit.
    auto found = locationUnitKnown_ ? records_.find(locationUnit_) : records_.end();
    if (found == records_.end() || !found->second.started) {
        Violation(name + " on a unit whose parameter 0 was not read");
        return;
    }
    const RecordTrack& track = found->second;
    const uint32_t datasets = track.DatasetCount();
    const bool drive = channelKind_ == kDriveChannel;
    const bool specialIO = channelKind_ == kSpecialIOChannel;
    bool justified = false;
    if (number == kTooManyDriveDatasetsMessage) {
        justified = drive && datasets > kDriveDatasets;
    } else if (number == kTooManySpecialIODatasetsMessage) {
        justified = specialIO && datasets > kSpecialIODatasets;
    } else if (number == kRecordTooLongMessage) {
        // A record counts as too long only when its dataset count is within the limit, so a unit
        // can justify one of the two findings but not both.
        if (drive && datasets <= kDriveDatasets) {
            // The same sum as in ExpectedDriveRecord. The two must change together, or a record
            // and its message would be judged by different limits.
            const size_t content = track.Concatenated(kDriveFixedFirst, kDriveFixedLast).size() +
                                   track.type.size() + track.mask.size() + 3 + datasets;
            justified = content > kMaxContentLength;
        }
    } else if (specialIO && datasets <= kSpecialIODatasets) {
        // Must likewise stay equal to the sum in ExpectedSpecialIORecord.
        const size_t content =
            track.Concatenated(kSpecialIOFixedFirst, kSpecialIOFixedLast).size() + 6 + datasets;
        justified = content > kMaxContentLength;
    }
    if (!justified) {
        Violation(name + Format(" on unit %lld, which does not have that finding", locationUnit_));
    }
    // Number and unit must both match to settle the debt; after any other message it remains, and
    // the next operation reports it.
    if (pendingFinding_ == number && pendingUnit_ == locationUnit_) pendingFinding_ = 0;
}

void FuzzHost::CheckNoFindingPending(const char* before) {
    if (pendingFinding_ == 0) return;
    Violation(Format("no message %lld on unit %lld", pendingFinding_, pendingUnit_) + " before " +
              before);
    // Cleared once reported, so that a missing message is one violation and not one for every
    // later call.
    pendingFinding_ = 0;
}

// The three severities share one check: neither the severity nor the location and values sent
// along are examined.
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
