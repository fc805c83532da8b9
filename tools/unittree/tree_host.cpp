/*
 * Answers a plug-in's calls on a unit tree and logs them, so that a pass can be inspected or made
 * to fail at a chosen call. Each tree operation works out what the tree says, then hands Answered
 * two closures: one delivers or writes, the other fills in the log entry. Answered looks up a
 * matching fault before it runs them, and Faulted merges that fault with the tree's outcome.
 * Messages go through Message instead, where no fault applies, and are tied to the unit of the
 * last GetUnitLocation call. Describe turns logged calls into lines of text.
 */
#include "tools/unittree/tree_host.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "tools/unittree/hex_text.h"

namespace unittree {

namespace {

// Indexed by the value of HostOp, so the order must be that of the enum; both name lookups depend
// on it.
constexpr const char* kOpNames[] = {
    "GetParameterValue", "GetFirstChild",      "GetUnitStatus", "GetUnitLocation", "GetNextSibling",
    "GetChildCount",     "GetDefinitionValue", "SetUnitData",   "SetCompiledData", "SetUnitStatus",
    "ReportError",       "ReportWarning",      "ReportInfo",
};

// A buffer from the spares that ReserveWriteStorage made, or a new one.
template <class Buffer>
Buffer Spare(std::vector<Buffer>& spares) {
    // With no spare left the caller gets an empty buffer, which allocates when it is first filled.
    if (spares.empty()) return Buffer();
    Buffer spare = std::move(spares.back());
    spares.pop_back();
    return spare;
}

}  // namespace

const char* HostOpName(HostOp op) { return kOpNames[static_cast<int>(op)]; }

std::optional<HostOp> HostOpFromName(const std::string& name) {
    for (size_t i = 0; i < sizeof kOpNames / sizeof kOpNames[0]; ++i) {
        if (name == kOpNames[i]) return static_cast<HostOp>(i);
    }
    return std::nullopt;
}

// Faults, call counts, the last located unit and the out-of-memory mark all stay as they are.
void TreeHost::ClearLog() {
    calls_.clear();
    messages_.clear();
}

template <class Body>
HRESULT TreeHost::Guarded(const Body& body) {
    // An exception must not reach the plug-in, whose frames are between the
    // host's call and whoever would catch it.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // Stays set for the life of the host: neither ClearLog nor ClearFaults resets it.
        outOfMemory_ = true;
        return E_OUTOFMEMORY;
    }
}

// Files the fault under its operation, unit and nth, so that NextFault finds it by key instead of
// searching the list.
void TreeHost::AddFault(const Fault& fault) {
    const size_t index = faults_.size();
    faults_.push_back(fault);
    const auto op = static_cast<size_t>(fault.op);
    // Faults on other operations are kept but never answer a call.
    if (op >= kFaultableOps) return;
    // A later fault with the same operation, unit and nth stays behind the
    // first, which answers the call.
    faultIndex_[op].emplace(FaultKey(fault.unit, fault.nth), index);
    // These two marks let NextFault skip the hash lookup when no fault can match. Naming a unit
    // here also makes its counting slot, with counts of 0 if it has not been called yet.
    if (fault.unit == 0) {
        ++anyUnitFaults_[op];
    } else {
        unitCalls_[fault.unit].faulted = true;
    }
}

// The slots in unitCalls_ are destroyed here, so lastCounted_, which points at one of them, has to
// be reset as well.
void TreeHost::ClearFaults() {
    faults_.clear();
    for (auto& index : faultIndex_) index.clear();
    anyUnitFaults_.fill(0);
    anyUnitCalls_.fill(0);
    unitCalls_.clear();
    lastCountedUnit_ = 0;
    lastCounted_ = nullptr;
}

// Each call advances two counts, one for the operation on any unit and one for the operation on
// this unit. Say fault 0 is for the 3rd call on any unit and fault 1 for the 1st call on unit 5.
// After two calls on unit 4, the first call on unit 5 matches both, and fault 0 answers because
// its index is lower.
const Fault* TreeHost::NextFault(HostOp op, UnitId unit) {
    const auto slot = static_cast<size_t>(op);
    const uint32_t onAny = ++anyUnitCalls_[slot];
    const std::unordered_map<uint64_t, size_t>& index = faultIndex_[slot];
    // The fault added first of those that match: one on this unit for its
    // count of calls on it, one on any unit for the count of all calls.
    size_t found = faults_.size();
    const auto match = [&](UnitId faultUnit, uint32_t nth) {
        auto at = index.find(FaultKey(faultUnit, nth));
        if (at != index.end() && at->second < found) found = at->second;
    };
    if (unit != 0) {
        // Keeping this pointer between calls works because an unordered_map does not move its
        // elements when it grows.
        if (lastCounted_ == nullptr || lastCountedUnit_ != unit) {
            lastCounted_ = &unitCalls_[unit];
            lastCountedUnit_ = unit;
        }
        // Counted even when no fault names the unit, so that a fault added later still counts the
        // calls made since the first fault.
        const uint32_t onUnit = ++lastCounted_->count[slot];
        if (lastCounted_->faulted) match(unit, onUnit);
    }
    // A call on unit 0 is counted once, as a call on any unit.
    if (anyUnitFaults_[slot] != 0) match(0, onAny);
    // Points into faults_, so it holds only until a fault is added or the faults are cleared.
    return found < faults_.size() ? &faults_[found] : nullptr;
}

// The reference points into calls_ and is good only until the next record is appended; Answered
// hands it to the record closure at once.
HostCall& TreeHost::Recorded(HostOp op, UnitId unit, const Fault* fault, int32_t status,
                             int32_t result) {
    HostCall& call = calls_.emplace_back();
    call.op = op;
    call.unit = unit;
    call.status = status;
    call.result = result;
    call.faulted = fault != nullptr;
    return call;
}

// Both lists grow by the full number of writes, whichever kind comes. Moving a spare out keeps its
// capacity, so a first write that fits in it needs no allocation. Calling again adds to the spares
// still unused.
void TreeHost::ReserveWriteStorage(size_t writes, size_t bytesEach, size_t valuesEach) {
    spareCompiledData_.reserve(spareCompiledData_.size() + writes);
    spareUnitData_.reserve(spareUnitData_.size() + writes);
    for (size_t i = 0; i < writes; ++i) {
        spareCompiledData_.emplace_back().reserve(bytesEach);
        spareUnitData_.emplace_back().reserve(valuesEach);
    }
}

HRESULT STDMETHODCALLTYPE TreeHost::QueryInterface(const IID& iid, void** out) {
    if (out == nullptr) return E_POINTER;
    // The three bases lie at different addresses within the object, so each answer needs its own
    // cast. IUnknown is always answered through IPhHost, which gives a client one stable pointer
    // to compare for identity.
    if (IsEqualGUID(iid, IID_IUnknown)) {
        *out = static_cast<IPhHost*>(this);
    } else if (IsEqualGUID(iid, IID_IPhUnitTree)) {
        *out = static_cast<IPhUnitTree*>(this);
    } else if (IsEqualGUID(iid, IID_IPhMessageLog)) {
        *out = static_cast<IPhMessageLog*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// The host owns its objects; the counts only show whether a client took or
// dropped references.
ULONG STDMETHODCALLTYPE TreeHost::AddRef() { return static_cast<ULONG>(++references_ + 1); }
// The added 1 stands for the owner's own reference: from a count of 0, AddRef returns 2 and the
// matching Release returns 1. Reaching 0 deletes nothing.
ULONG STDMETHODCALLTYPE TreeHost::Release() { return static_cast<ULONG>(--references_ + 1); }

HRESULT STDMETHODCALLTYPE TreeHost::Reserved0() { return E_NOTIMPL; }

// Unlike QueryInterface, this takes no reference on what it hands out. The call is counted before
// the arguments are checked, so rejected calls count too.
HRESULT STDMETHODCALLTYPE TreeHost::GetInterface(const GUID* iid, void** out) {
    ++getInterfaceCalls_;
    if (iid == nullptr || out == nullptr) return E_POINTER;
    // A hidden interface falls through to the end and is answered like an unknown one, with a null
    // pointer and E_NOINTERFACE.
    if (IsEqualGUID(*iid, IID_IPhUnitTree) && !hideUnitTree_) {
        *out = static_cast<IPhUnitTree*>(this);
        return S_OK;
    }
    if (IsEqualGUID(*iid, IID_IPhMessageLog) && !hideMessageLog_) {
        *out = static_cast<IPhMessageLog*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Each operation answers from the tree and lets a fault replace the answer
// (Answered below); its call record is built only while recording: with
// recording off a call touches no heap.

TreeHost::Outcome TreeHost::Faulted(const Fault* fault, int32_t treeStatus,
                                    bool effectWithoutTree) {
    // Without a fault effectWithoutTree plays no part: a missing value is never delivered.
    if (fault == nullptr) return {treeStatus, treeStatus == 0};
    // A fault with status 5 and withEffect on a missing unit gives {5, true} for a read that
    // passes effectWithoutTree, and {5, false} for a write. Writes pass false, so they reach
    // tree_.at(unit) only for a unit that the tree contains.
    return {fault->status, fault->withEffect && (effectWithoutTree || treeStatus == 0)};
}

template <class Answer, class Record>
HRESULT TreeHost::Answered(HostOp op, UnitId unit, int32_t* status, const Answer& answer,
                           const Record& record) {
    // Guarded's work written out here: this block is every call's path, and
    // one more lambda between the operation and its answer is one more call
    // that the compiler does not always inline.
    try {
        // Without faults nothing is counted: the test stays here, in every
        // call's path, and the counting out of it.
        const Fault* fault = faults_.empty() ? nullptr : NextFault(op, unit);
        // answer has to run before record: it may replace the captured source or number with the
        // fault's, and record logs what was really delivered.
        const Outcome outcome = answer(fault);
        *status = outcome.status;
        // Separate from the status: a fault can report a status and still return 0, or return a
        // failure while the status stays 0.
        const int32_t result = fault != nullptr ? fault->result : 0;
        // The test of recording_ stays here, so that with recording off a
        // call does not pay for a call into Recorded.
        if (recording_) record(Recorded(op, unit, fault, outcome.status, result), outcome.effect);
        return result;
    } catch (const std::bad_alloc&) {
        // Also reached when only the recording ran out of memory. The answer and *status may have
        // been written by then, so the return value is what tells the plug-in.
        outOfMemory_ = true;
        return E_OUTOFMEMORY;
    }
}

template <class Number>
HRESULT TreeHost::NumberRead(HostOp op, UnitId unit, int32_t kind, int32_t treeStatus,
                             Number answer, Number* out, int32_t* status) {
    // answer is this function's own copy, captured by reference: the first closure may overwrite
    // it, and the second then logs the replaced value.
    return Answered(
        op, unit, status,
        [&](const Fault* fault) {
            // A faulted read delivers, when asked to, also what the tree lacks.
            const Outcome outcome = Faulted(fault, treeStatus, true);
            // The cast keeps only the bits that fit the type: 0x12345 for a 16-bit status word
            // becomes 0x2345.
            if (fault != nullptr && fault->deliverNumber) {
                answer = static_cast<Number>(*fault->deliverNumber);
            }
            // Without an effect the caller's variable is left untouched, so a deliverNumber
            // without withEffect changes nothing that the plug-in sees.
            if (outcome.effect) *out = answer;
            return outcome;
        },
        [&](HostCall& call, bool delivered) {
            call.kind = kind;
            // When nothing was delivered the record's number stays 0.
            if (delivered) call.number = answer;
        });
}

// A replacement switches delivery on by itself, whether or not withEffect is set. Where a fault
// has both, deliverNull wins because it is tested last.
const Bytes* TreeHost::DeliveredBytes(const Fault* fault, const Bytes* source, bool* deliver) {
    if (fault == nullptr) return source;
    if (fault->deliver) {
        // Copied into the host, so the pointer handed out does not depend on faults_, whose
        // elements move when the list grows.
        delivered_ = *fault->deliver;
        source = &delivered_;
        *deliver = true;
    }
    if (fault->deliverNull) {
        source = nullptr;
        *deliver = true;
    }
    return source;
}

// Hands out a pointer to the tree's own bytes rather than a copy, so the plug-in's view lasts only
// as long as the tree keeps them unchanged.
HRESULT STDMETHODCALLTYPE TreeHost::GetParameterValue(UnitId unit, int32_t index,
                                                      const uint8_t** data, uint8_t* length,
                                                      int32_t zero, int32_t* status) {
    const Bytes* source = nullptr;
    if (tree_.Contains(unit)) {
        const IndexMap<Bytes>& parameters = tree_.at(unit).parameters;
        auto found = parameters.find(index);
        if (found != parameters.end()) source = &found->second;
    }
    // An unknown unit and an unknown index give the same status.
    const int32_t treeStatus = source == nullptr ? kNotFound : 0;
    return Answered(
        HostOp::GetParameterValue, unit, status,
        [&](const Fault* fault) {
            // With withEffect, a fault on a missing parameter delivers a null pointer and length
            // 0.
            Outcome outcome = Faulted(fault, treeStatus, true);
            source = DeliveredBytes(fault, source, &outcome.effect);
            if (outcome.effect) {
                *data = source != nullptr ? source->data() : nullptr;
                *length = source != nullptr ? static_cast<uint8_t>(source->size()) : 0;
            }
            return outcome;
        },
        [&](HostCall& call, bool delivered) {
            call.index = index;
            call.kind = zero;
            // Keeps a null delivery apart from an empty one in the log: the first prints as
            // "null", the second as nothing.
            if (delivered && source == nullptr) call.nullData = true;
            if (delivered && source != nullptr) call.bytes = *source;
        });
}

HRESULT STDMETHODCALLTYPE TreeHost::GetFirstChild(UnitId unit, UnitId* child, int32_t* status) {
    // A unit without children is answered like an unknown unit, so a walk down the tree ends on
    // the status and not on an id of 0.
    const bool found = tree_.Contains(unit) && !tree_.at(unit).children.empty();
    return NumberRead(HostOp::GetFirstChild, unit, 0, found ? 0 : kNotFound,
                      found ? tree_.at(unit).children.front() : UnitId{0}, child, status);
}

HRESULT STDMETHODCALLTYPE TreeHost::GetUnitStatus(UnitId unit, int32_t kind, uint16_t* word,
                                                  int32_t* status) {
    // kind indexes the unit's status array below, so it is checked first.
    const bool found = tree_.Contains(unit) && (kind == 0 || kind == 1);
    return NumberRead(HostOp::GetUnitStatus, unit, kind, found ? 0 : kNotFound,
                      found ? tree_.at(unit).status[kind] : uint16_t{0}, word, status);
}

HRESULT STDMETHODCALLTYPE TreeHost::GetUnitLocation(UnitId unit, UnitLocation* location,
                                                    int32_t* status) {
    // Set before any fault is looked up and even for an unknown unit, since Message takes its unit
    // from here whatever this call answers.
    lastLocated_ = unit;
    const bool found = tree_.Contains(unit);
    return Answered(
        HostOp::GetUnitLocation, unit, status,
        [&](const Fault* fault) {
            // There is no location to deliver for a missing unit, so a fault cannot force one.
            const Outcome outcome = Faulted(fault, found ? 0 : kNotFound, false);
            if (outcome.effect) *location = tree_.at(unit).location;
            return outcome;
        },
        [&](HostCall& call, bool delivered) {
            if (delivered) call.location = *location;
        });
}

HRESULT STDMETHODCALLTYPE TreeHost::GetNextSibling(UnitId unit, UnitId* next, int32_t* status) {
    int32_t treeStatus = kNotFound;
    UnitId answer = 0;
    // Siblings are found through the parent, so a unit whose parent is 0 has none.
    if (tree_.Contains(unit) && tree_.at(unit).parent != 0) {
        const Unit& self = tree_.at(unit);
        const std::vector<UnitId>& siblings = tree_.at(self.parent).children;
        // Of three children, the one at position 1 passes (2 < 3) and gets siblings[2]; the one at
        // position 2 fails (3 < 3) and gets kNotFound, which ends the walk. This relies on
        // indexInParent matching the order of the parent's children.
        if (self.indexInParent + 1 < siblings.size()) {
            answer = siblings[self.indexInParent + 1];
            treeStatus = 0;
        }
    }
    return NumberRead(HostOp::GetNextSibling, unit, 0, treeStatus, answer, next, status);
}

HRESULT STDMETHODCALLTYPE TreeHost::GetChildCount(UnitId unit, uint32_t* count, int32_t* status) {
    // A unit without children succeeds here with a count of 0, whereas GetFirstChild answers
    // kNotFound for it.
    const bool found = tree_.Contains(unit);
    return NumberRead(HostOp::GetChildCount, unit, 0, found ? 0 : kNotFound,
                      found ? static_cast<uint32_t>(tree_.at(unit).children.size()) : 0u, count,
                      status);
}

// kind decides what is written to value: one byte for 0, a 32-bit number for 1, a pointer to the
// bytes for 3. The caller's buffer must fit the kind, and *length is written for kind 3 alone.
HRESULT STDMETHODCALLTYPE TreeHost::GetDefinitionValue(UnitId unit, int32_t index, int32_t kind,
                                                       void* value, uint16_t* length,
                                                       int32_t* status) {
    const Definition* definition = nullptr;
    if (tree_.Contains(unit)) {
        const IndexMap<Definition>& definitions = tree_.at(unit).definitions;
        auto found = definitions.find(index);
        if (found != definitions.end()) definition = &found->second;
    }
    const int32_t treeStatus =
        (definition != nullptr && (kind == 0 || kind == 1 || kind == 3)) ? 0 : kNotFound;
    const Bytes* bytes = definition != nullptr ? &definition->bytes : nullptr;
    uint32_t number = 0;
    return Answered(
        HostOp::GetDefinitionValue, unit, status,
        [&](const Fault* fault) {
            // A faulted read of a kind the host lacks delivers nothing either.
            Outcome outcome = Faulted(fault, treeStatus, definition != nullptr);
            bytes = DeliveredBytes(fault, bytes, &outcome.effect);
            // definition can still be null here, because a fault's deliver or deliverNull turns
            // the effect on for a value that the tree lacks; the numeric kinds then deliver 0.
            if (outcome.effect) {
                if (kind == 0) {
                    const uint8_t byte =
                        static_cast<uint8_t>(definition != nullptr ? definition->number : 0);
                    // memcpy because value carries no type and may not be aligned for one.
                    std::memcpy(value, &byte, 1);
                    // Logs the byte that went out, not the stored number: 0x1234 is delivered and
                    // recorded as 0x34.
                    number = byte;
                } else if (kind == 1) {
                    number = definition != nullptr ? definition->number : 0;
                    std::memcpy(value, &number, sizeof number);
                } else if (kind == 3) {
                    const uint8_t* pointer = bytes != nullptr ? bytes->data() : nullptr;
                    std::memcpy(value, &pointer, sizeof pointer);
                    *length = bytes != nullptr ? static_cast<uint16_t>(bytes->size()) : 0;
                }
            }
            return outcome;
        },
        [&](HostCall& call, bool delivered) {
            call.index = index;
            call.kind = kind;
            // Stays 0 for kind 3 and wherever nothing was delivered.
            call.number = number;
            if (delivered && kind == 3) {
                if (bytes == nullptr) call.nullData = true;
                if (bytes != nullptr) call.bytes = *bytes;
            }
        });
}

// The member pointers choose the field of the unit and of the record, so one body serves both
// kinds of data.
template <class Value>
HRESULT TreeHost::DataWrite(HostOp op, UnitId unit, const Value* values, int32_t count,
                            std::optional<std::vector<Value>> Unit::*stored,
                            std::vector<std::vector<Value>>* spares,
                            std::vector<Value> HostCall::*recorded, int32_t* status) {
    // A null pointer is accepted only together with a count of 0.
    const bool valid = tree_.Contains(unit) && count >= 0 && (values != nullptr || count == 0);
    return Answered(
        op, unit, status,
        [&](const Fault* fault) {
            const Outcome outcome = Faulted(fault, valid ? 0 : kNotFound, false);
            if (outcome.effect) {
                std::optional<std::vector<Value>>& data = tree_.at(unit).*stored;
                // Only a unit's first write takes a spare; later ones refill the vector already
                // there.
                if (!data) data.emplace(Spare(*spares));
                // Replaces all that was stored before. A write of no values leaves an empty
                // vector, which differs from the unset optional of a unit never written.
                data->assign(values, values + count);
            }
            return outcome;
        },
        [&](HostCall& call, bool) {
            // Logged even when the write was refused; a count of -1 shows as 4294967295.
            call.number = static_cast<uint32_t>(count);
            // Depends on the arguments and not on the effect, so a write that a fault suppressed
            // still shows what the plug-in tried to store. Refused arguments are not read, as they
            // may not describe a readable range.
            if (valid) (call.*recorded).assign(values, values + count);
        });
}

HRESULT STDMETHODCALLTYPE TreeHost::SetUnitData(UnitId unit, const uint32_t* values, int32_t count,
                                                int32_t* status) {
    return DataWrite(HostOp::SetUnitData, unit, values, count, &Unit::unitData, &spareUnitData_,
                     &HostCall::values, status);
}

HRESULT STDMETHODCALLTYPE TreeHost::SetCompiledData(UnitId unit, const uint8_t* data,
                                                    int32_t length, int32_t* status) {
    return DataWrite(HostOp::SetCompiledData, unit, data, length, &Unit::compiledData,
                     &spareCompiledData_, &HostCall::bytes, status);
}

HRESULT STDMETHODCALLTYPE TreeHost::SetUnitStatus(UnitId unit, int32_t kind, uint16_t value,
                                                  int32_t* status) {
    const bool valid = tree_.Contains(unit) && (kind == 0 || kind == 1);
    return Answered(
        HostOp::SetUnitStatus, unit, status,
        [&](const Fault* fault) {
            const Outcome outcome = Faulted(fault, valid ? 0 : kNotFound, false);
            // Marks accumulate until the host's user clears them.
            if (outcome.effect) tree_.at(unit).status[kind] |= value;
            return outcome;
        },
        [&](HostCall& call, bool) {
            call.kind = kind;
            // The word as passed, not the accumulated one: writing 4 over a stored 1 leaves 5 in
            // the tree but logs 4.
            call.number = value;
        });
}

// Stores the message whether or not recording is on, and adds a call record only while it is. No
// fault is looked up, so the log answers S_OK unless memory runs out.
HRESULT TreeHost::Message(HostOp op, const UnitLocation& location, uint16_t length,
                          const char* text, int32_t code, uint16_t value1, uint16_t value2,
                          uint16_t value3) {
    return Guarded([&]() -> HRESULT {
        LoggedMessage message;
        message.op = op;
        message.unit = lastLocated_;
        message.location = location;
        // Takes length characters without looking for a terminator. A null text leaves the message
        // empty, and only the call record's nullData tells it from a text of length 0.
        if (text != nullptr) message.text.assign(text, length);
        message.code = code;
        message.values[0] = value1;
        message.values[1] = value2;
        message.values[2] = value3;
        if (recording_) {
            HostCall call;
            call.op = op;
            call.unit = lastLocated_;
            call.location = location;
            // Copied, because message itself is moved into messages_ below and needs its text
            // until then.
            call.text = message.text;
            call.nullData = text == nullptr;
            call.code = code;
            call.messageValues[0] = value1;
            call.messageValues[1] = value2;
            call.messageValues[2] = value3;
            calls_.push_back(std::move(call));
        }
        messages_.push_back(std::move(message));
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TreeHost::ReportError(UnitLocation location, uint16_t length,
                                                const char* text, int32_t code, uint16_t value1,
                                                uint16_t value2, uint16_t value3) {
    return Message(HostOp::ReportError, location, length, text, code, value1, value2, value3);
}

HRESULT STDMETHODCALLTYPE TreeHost::ReportWarning(UnitLocation location, uint16_t length,
                                                  const char* text, int32_t code, uint16_t value1,
                                                  uint16_t value2, uint16_t value3) {
    return Message(HostOp::ReportWarning, location, length, text, code, value1, value2, value3);
}

HRESULT STDMETHODCALLTYPE TreeHost::ReportInfo(UnitLocation location, uint16_t length,
                                               const char* text, int32_t code, uint16_t value1,
                                               uint16_t value2, uint16_t value3) {
    return Message(HostOp::ReportInfo, location, length, text, code, value1, value2, value3);
}

namespace {

// What follows the unit in a call's line: its other arguments and the
// closing parenthesis; *answer gets what a read answered.
std::string Arguments(const UnitTree& tree, const HostCall& call, std::string* answer) {
    std::string line;
    // There is no default case: an operation added to HostOp needs a case here, or its line lacks
    // the closing parenthesis.
    switch (call.op) {
        case HostOp::GetParameterValue:
            line += ", " + std::to_string(call.index) + ")";
            *answer = call.nullData ? "null" : HexBytes(call.bytes);
            break;
        case HostOp::GetFirstChild:
        case HostOp::GetNextSibling:
            line += ")";
            *answer = tree.NameOf(call.number);
            break;
        case HostOp::GetUnitStatus:
            line += ", " + std::to_string(call.kind) + ")";
            *answer = HexWord(call.number, 4);
            break;
        // answer stays empty, so Describe prints no arrow for this read.
        case HostOp::GetUnitLocation:
            line += ")";
            break;
        case HostOp::GetChildCount:
            line += ")";
            *answer = std::to_string(call.number);
            break;
        case HostOp::GetDefinitionValue:
            line += ", " + std::to_string(call.index) + ", " + std::to_string(call.kind) + ")";
            *answer = call.kind == 3 ? (call.nullData ? "null" : HexBytes(call.bytes))
                                     : std::to_string(call.number);
            break;
        case HostOp::SetUnitData: {
            line += ", [";
            for (size_t i = 0; i < call.values.size(); ++i) {
                line += (i ? ", " : "") + std::to_string(call.values[i]);
            }
            line += "])";
            break;
        }
        case HostOp::SetCompiledData:
            line += ", " + HexBytes(call.bytes) + ")";
            break;
        case HostOp::SetUnitStatus:
            // The written word is shown in decimal, while GetUnitStatus shows the word read as
            // four hex digits.
            line += ", " + std::to_string(call.kind) + ", " + std::to_string(call.number) + ")";
            break;
        case HostOp::ReportError:
        case HostOp::ReportWarning:
        case HostOp::ReportInfo: {
            // The longest text is 11 characters for the code, 2 for the comma and space and 14 for
            // the three words: 27, plus the terminator.
            char values[32];
            std::snprintf(values, sizeof values, "%d, %04x %04x %04x", call.code,
                          call.messageValues[0], call.messageValues[1], call.messageValues[2]);
            line += ", \"" + call.text + "\", " + values + ")";
            break;
        }
    }
    return line;
}

}  // namespace

// The bracket appears for every faulted call, even one that answered 0 and 0, so a fault is always
// visible in the line. GetChildCount failing with status 5 ends in ") -> 0 [status 5, returns 0]":
// the 0 is the record's default and was not delivered.
std::string TreeHost::Describe(const HostCall& call) const {
    const std::string unit = tree_.NameOf(call.unit);
    std::string answer;
    std::string line =
        std::string(HostOpName(call.op)) + "(" + unit + Arguments(tree_, call, &answer);
    if (call.faulted || call.status != 0 || call.result != 0) {
        // A read of bytes that delivered none has an empty answer and gets no arrow.
        if (!answer.empty()) line += " -> " + answer;
        line += " [status " + std::to_string(call.status) + ", returns " +
                std::to_string(call.result) + "]";
    } else if (!answer.empty()) {
        line += " -> " + answer;
    }
    return line;
}

// Lines keep the order in which the calls were made, so two runs can be compared line by line.
std::vector<std::string> TreeHost::Described() const {
    std::vector<std::string> lines;
    for (const HostCall& call : calls_) lines.push_back(Describe(call));
    return lines;
}

std::vector<std::string> TreeHost::Described(std::initializer_list<HostOp> only) const {
    std::vector<std::string> lines;
    for (const HostCall& call : calls_) {
        for (HostOp op : only) {
            if (call.op == op) {
                lines.push_back(Describe(call));
                // An operation listed twice in only must not print its call twice.
                break;
            }
        }
    }
    return lines;
}

}  // namespace unittree
