// A host over a UnitTree: implements IPhHost, IPhUnitTree and IPhMessageLog,
// records every call in order with its arguments and effects, and can make the
// n-th call of an operation (on a given unit) fail with a chosen status or
// return value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/ph_host.h"
#include "tools/unittree/unit_tree.h"

namespace unittree {

enum class HostOp {
    GetParameterValue,
    GetFirstChild,
    GetUnitStatus,
    GetUnitLocation,
    GetNextSibling,
    GetChildCount,
    GetDefinitionValue,
    SetUnitData,
    SetCompiledData,
    SetUnitStatus,
    ReportError,
    ReportWarning,
    ReportInfo,
};

const char* HostOpName(HostOp op);
std::optional<HostOp> HostOpFromName(const std::string& name);

// One call as the host saw it. Fields that an operation does not have stay 0.
struct HostCall {
    HostOp op = HostOp::GetUnitStatus;
    UnitId unit = 0;
    int32_t index = 0;             // parameter or definition index
    int32_t kind = 0;              // status or definition kind
    uint32_t number = 0;           // word read or written, count, child or sibling id
    Bytes bytes;                   // bytes delivered or written
    std::vector<uint32_t> values;  // unit data written
    bool nullData = false;         // a pointer delivered or received was null
    std::string text;              // message text, sent with its own length
    int32_t code = 0;
    uint16_t messageValues[3] = {0, 0, 0};
    UnitLocation location{};
    int32_t status = 0;    // status written
    int32_t result = 0;    // value returned
    bool faulted = false;  // answered by a fault
};

// Makes the nth (from 1) call of op, counted from when the first fault was
// added, on unit or on any unit when unit is 0,
// answer with status and result. A faulted call changes nothing and delivers
// nothing unless withEffect is set. For GetParameterValue and
// GetDefinitionValue of kind 3, deliver replaces the bytes delivered and
// deliverNull delivers a null pointer.
struct Fault {
    HostOp op = HostOp::GetUnitStatus;
    UnitId unit = 0;
    uint32_t nth = 1;
    int32_t status = 0;
    int32_t result = 0;
    bool withEffect = false;
    std::optional<Bytes> deliver;
    bool deliverNull = false;
    // For GetNextSibling, GetFirstChild, GetChildCount and GetUnitStatus with
    // withEffect: the id, count or word delivered instead of the tree's.
    std::optional<uint32_t> deliverNumber;
};

// A message as the log received it, with the unit whose location the plug-in
// read last (the reporter reads it right before sending).
struct LoggedMessage {
    HostOp op = HostOp::ReportInfo;
    UnitId unit = 0;
    UnitLocation location{};
    std::string text;
    int32_t code = 0;
    uint16_t values[3] = {0, 0, 0};
};

class TreeHost : public IPhHost, public IPhUnitTree, public IPhMessageLog {
  public:
    explicit TreeHost(UnitTree& tree) : tree_(tree) {}
    TreeHost(const TreeHost&) = delete;
    TreeHost& operator=(const TreeHost&) = delete;
    virtual ~TreeHost() = default;

    UnitTree& tree() { return tree_; }
    const UnitTree& tree() const { return tree_; }
    IPhHost* host() { return static_cast<IPhHost*>(this); }

    // Recording every call costs time and memory; a fast host turns it off.
    void SetRecording(bool on) { recording_ = on; }
    // Makes storage for `writes` first writes of compiled data (bytesEach
    // bytes) and of unit data (valuesEach values) ahead of a pass, so that
    // with recording off the pass's writes do not allocate. Later writes to a
    // unit reuse its storage anyway. Changes nothing that a caller can see.
    void ReserveWriteStorage(size_t writes, size_t bytesEach, size_t valuesEach);
    const std::vector<HostCall>& calls() const { return calls_; }
    const std::vector<LoggedMessage>& messages() const { return messages_; }
    void ClearLog();

    void AddFault(const Fault& fault);
    // Drops every fault and restarts the call counts that their nth counts.
    void ClearFaults();
    // GetInterface answers null for the unit tree or the message log.
    void HideUnitTree(bool hide) { hideUnitTree_ = hide; }
    void HideMessageLog(bool hide) { hideMessageLog_ = hide; }

    // One line per call, for comparing whole sequences in tests.
    std::string Describe(const HostCall& call) const;
    std::vector<std::string> Described() const;
    std::vector<std::string> Described(std::initializer_list<HostOp> only) const;

    // A call of the plug-in's ran out of memory (recording it, or storing what
    // it wrote): it was answered E_OUTOFMEMORY, since no exception may reach
    // the plug-in, and the host's owner asks after the pass.
    bool outOfMemory() const { return outOfMemory_; }

    // References the plug-in took on the host's objects (it should take none).
    int32_t outstandingReferences() const { return references_; }
    uint32_t getInterfaceCalls() const { return getInterfaceCalls_; }

    // IUnknown, shared by the three interfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPhHost and IPhMessageLog
    HRESULT STDMETHODCALLTYPE Reserved0() override;
    HRESULT STDMETHODCALLTYPE GetInterface(const GUID* iid, void** out) override;

    // IPhUnitTree
    HRESULT STDMETHODCALLTYPE GetParameterValue(UnitId unit, int32_t index, const uint8_t** data,
                                                uint8_t* length, int32_t zero,
                                                int32_t* status) override;
    HRESULT STDMETHODCALLTYPE GetFirstChild(UnitId unit, UnitId* child, int32_t* status) override;
    HRESULT STDMETHODCALLTYPE GetUnitStatus(UnitId unit, int32_t kind, uint16_t* word,
                                            int32_t* status) override;
    HRESULT STDMETHODCALLTYPE GetUnitLocation(UnitId unit, UnitLocation* location,
                                              int32_t* status) override;
    HRESULT STDMETHODCALLTYPE GetNextSibling(UnitId unit, UnitId* next, int32_t* status) override;
    HRESULT STDMETHODCALLTYPE GetChildCount(UnitId unit, uint32_t* count, int32_t* status) override;
    HRESULT STDMETHODCALLTYPE GetDefinitionValue(UnitId unit, int32_t index, int32_t kind,
                                                 void* value, uint16_t* length,
                                                 int32_t* status) override;
    HRESULT STDMETHODCALLTYPE SetUnitData(UnitId unit, const uint32_t* values, int32_t count,
                                          int32_t* status) override;
    HRESULT STDMETHODCALLTYPE SetCompiledData(UnitId unit, const uint8_t* data, int32_t length,
                                              int32_t* status) override;
    HRESULT STDMETHODCALLTYPE SetUnitStatus(UnitId unit, int32_t kind, uint16_t value,
                                            int32_t* status) override;

    // IPhMessageLog
    HRESULT STDMETHODCALLTYPE ReportError(UnitLocation location, uint16_t length, const char* text,
                                          int32_t code, uint16_t value1, uint16_t value2,
                                          uint16_t value3) override;
    HRESULT STDMETHODCALLTYPE ReportWarning(UnitLocation location, uint16_t length,
                                            const char* text, int32_t code, uint16_t value1,
                                            uint16_t value2, uint16_t value3) override;
    HRESULT STDMETHODCALLTYPE ReportInfo(UnitLocation location, uint16_t length, const char* text,
                                         int32_t code, uint16_t value1, uint16_t value2,
                                         uint16_t value3) override;

    // Status a host gives for a unit it does not hold or a value it lacks.
    static constexpr int32_t kNotFound = 2;

  private:
    // body's answer, or E_OUTOFMEMORY when it runs out of memory.
    template <class Body>
    HRESULT Guarded(const Body& body);
    // The fault that answers this call, if any; counts the call either way.
    // Called only while there are faults.
    [[gnu::noinline]] const Fault* NextFault(HostOp op, UnitId unit);
    // The call's record, appended to the log; called only while recording.
    HostCall& Recorded(HostOp op, UnitId unit, const Fault* fault, int32_t status, int32_t result);

    // What one call answers: the host's status, and whether the call takes
    // effect (delivers its answer, or writes).
    struct Outcome {
        int32_t status = 0;
        bool effect = false;
    };
    // The tree's outcome, treeStatus and an effect where it is 0, or the
    // fault's: its status, and an effect where withEffect asks for one and
    // the tree has what the call needs (or effectWithoutTree says a faulted
    // call delivers anyway).
    [[gnu::always_inline]] static inline Outcome Faulted(const Fault* fault, int32_t treeStatus,
                                                         bool effectWithoutTree);
    // The block of every unit tree operation: finds the call's fault, lets
    // answer(fault) deliver or write and give the outcome, writes the status,
    // lets record(call, effect) fill in a recorded call's own fields and
    // returns the fault's value (0 without one).
    // Answered and the helpers below are inlined into each operation: this is
    // every call's path (a call through Answered with two closures cost a
    // third of the host's instructions), and the work must stay inside the
    // operation's own frame, where scripts/callgrind.sh counts it as the
    // host's.
    template <class Answer, class Record>
    [[gnu::always_inline]] inline HRESULT Answered(HostOp op, UnitId unit, int32_t* status,
                                                   const Answer& answer, const Record& record);
    // A read that delivers one number (a child or sibling id, a count, a
    // status word): the tree's answer, or the fault's deliverNumber.
    template <class Number>
    [[gnu::always_inline]] inline HRESULT NumberRead(HostOp op, UnitId unit, int32_t kind,
                                                     int32_t treeStatus, Number answer, Number* out,
                                                     int32_t* status);
    // A write of unit data or compiled data: stores the values in the unit's
    // `stored` (its first write takes storage from `spares`) and records them
    // in the call's `recorded`.
    template <class Value>
    [[gnu::always_inline]] inline HRESULT DataWrite(HostOp op, UnitId unit, const Value* values,
                                                    int32_t count,
                                                    std::optional<std::vector<Value>> Unit::*stored,
                                                    std::vector<std::vector<Value>>* spares,
                                                    std::vector<Value> HostCall::*recorded,
                                                    int32_t* status);
    // The bytes a fault delivers in place of source (its own, or a null
    // pointer); sets *deliver when it delivers some.
    [[gnu::always_inline]] inline const Bytes* DeliveredBytes(const Fault* fault,
                                                              const Bytes* source, bool* deliver);
    HRESULT Message(HostOp op, const UnitLocation& location, uint16_t length, const char* text,
                    int32_t code, uint16_t value1, uint16_t value2, uint16_t value3);

    UnitTree& tree_;
    bool recording_ = true;
    std::vector<HostCall> calls_;
    std::vector<LoggedMessage> messages_;
    // A call's fault is found in constant time, however many faults there
    // are: the faults are indexed by what they answer, and the calls are
    // counted per operation and unit in a slot of their own.
    std::vector<Fault> faults_;
    // The unit tree operations, the only ones a fault answers.
    static constexpr size_t kFaultableOps = static_cast<size_t>(HostOp::SetUnitStatus) + 1;
    // The faults of one operation by unit (0: any unit) and nth: the first
    // one added, as an index into faults_.
    static uint64_t FaultKey(UnitId unit, uint32_t nth) {
        return (static_cast<uint64_t>(unit) << 32) | nth;
    }
    std::array<std::unordered_map<uint64_t, size_t>, kFaultableOps> faultIndex_;
    // Per operation, the faults on any unit.
    std::array<size_t, kFaultableOps> anyUnitFaults_{};
    // Calls of each operation since the first fault was added: on any unit,
    // and per unit, with whether a fault names that unit.
    std::array<uint32_t, kFaultableOps> anyUnitCalls_{};
    struct UnitCalls {
        std::array<uint32_t, kFaultableOps> count{};
        bool faulted = false;
    };
    std::unordered_map<UnitId, UnitCalls> unitCalls_;
    // The slot of the unit counted last: a unit's calls mostly come in a row.
    UnitId lastCountedUnit_ = 0;
    UnitCalls* lastCounted_ = nullptr;
    bool hideUnitTree_ = false;
    bool hideMessageLog_ = false;
    bool outOfMemory_ = false;
    int32_t references_ = 0;
    uint32_t getInterfaceCalls_ = 0;
    UnitId lastLocated_ = 0;
    // Bytes delivered by a fault stay valid until the next call that delivers.
    Bytes delivered_;
    // Storage made by ReserveWriteStorage for units' first writes.
    std::vector<Bytes> spareCompiledData_;
    std::vector<std::vector<uint32_t>> spareUnitData_;
};

}  // namespace unittree
