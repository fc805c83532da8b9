// A host whose every answer comes from a fuzzer's input: statuses, return
// values, counts, lengths, bytes, null pointers, sibling ids. Besides answering
// it watches what the plug-in hands it and reports every broken rule:
//
// - a compiled record longer than 108 bytes or a kind-3 channel record of
//   other than 4 bytes;
// - a drive or special I/O record other than the one that the parameters,
//   definition values and location this host delivered for the unit make:
//   header bytes, fixed block with its position byte, drive type and mask,
//   dataset masks and ids, and its length;
// - a record for a unit whose content would pass 106 bytes, whose dataset
//   count passes the builder's room, that has a high-priority dataset that is
//   not used, or after a failed definition read;
// - a record in a channel whose kind read failed during a compilation;
// - a drive or special I/O unit whose dataset count passes the builder's room
//   without message 13 or 14 on it before the next host operation (when the
//   plug-in was given the message log), and
//   messages 13 to 16 on a unit that does not have that finding (15 is
//   a drive's, 16 a special I/O unit's);
// - compiled or unit data written during an analysis;
// - a message text that is null or sent with a length other than its own;
// - a reference taken or dropped on a host object (the plug-in borrows them).
//
// Parameter bytes are allocated with exactly the delivered length and freed at
// the next parameter read (the host's documented lifetime), so that a sanitizer
// catches every read past them or after them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/host_script.h"
#include "host/ph_host.h"

namespace fuzzhost {

// Receives each broken rule as a line of text. The fuzzer's handler aborts;
// a test's handler records.
using ViolationHandler = void (*)(const std::string& what, void* context);

enum class Phase { Attach, Analyze, Compile, Done };

class FuzzHost : public IPhHost, public IPhUnitTree, public IPhMessageLog {
  public:
    FuzzHost(const uint8_t* data, size_t size, ViolationHandler handler, void* context)
        : reader_(data, size), handler_(handler), context_(context) {}
    FuzzHost(const FuzzHost&) = delete;
    FuzzHost& operator=(const FuzzHost&) = delete;
    virtual ~FuzzHost() = default;

    IPhHost* host() { return static_cast<IPhHost*>(this); }
    ScriptReader& reader() { return reader_; }

    // Starts a request; forgets the last location read.
    void SetPhase(Phase phase) {
        CheckNoFindingPending("the request's end");
        phase_ = phase;
        locationRead_ = false;
    }
    // Whether AttachHost received the unit tree.
    bool unitTreeGiven() const { return unitTreeGiven_; }
    // The status of the request's last location read (what a pass stores as
    // its result), if it made one.
    bool locationRead() const { return locationRead_; }
    int32_t lastLocationStatus() const { return lastLocationStatus_; }
    uint32_t recordsWritten() const { return recordsWritten_; }
    uint32_t messagesSent() const { return messagesSent_; }
    bool violated() const { return violations_ != 0; }

    // Reports a broken rule found outside the host (the driver's checks).
    void Violation(const std::string& what);

    // IUnknown, shared by the three interfaces: the plug-in must call none.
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

    // The largest record the plug-in may hand over, and the most content bytes
    // behind its header.
    static constexpr int32_t kMaxRecordLength = 108;
    static constexpr uint32_t kMaxContentLength = 106;
    // Child counts and kind codes are mostly below these (see SmallNumber).
    static constexpr uint8_t kCountLimit = 64;
    static constexpr uint8_t kKindLimit = 8;

  private:
    // What this host delivered for one sub-unit since its parameter 0 read.
    struct RecordTrack {
        bool started = false;  // parameter 0 was read
        // The bytes of every parameter read with success, by index, in read
        // order (zeros where a null pointer came with a length).
        std::map<int32_t, std::vector<uint8_t>> parameters;
        bool typeRead = false;  // definition 0 read with success
        std::vector<uint8_t> type;
        bool maskRead = false;  // definition 1 read with success
        std::vector<uint8_t> mask;
        // The position word of every location read of the unit, in order (0
        // where nothing was delivered).
        std::vector<uint16_t> positions;

        uint32_t DatasetCount() const;
        uint8_t ParameterByte(int32_t index, size_t offset) const;
        std::vector<uint8_t> Concatenated(int32_t first, int32_t last) const;
    };

    // The record the builders must hand over for what this host delivered;
    // empty when none may be written. *why names what keeps it back.
    static std::vector<uint8_t> ExpectedDriveRecord(const RecordTrack& track, std::string* why);
    static std::vector<uint8_t> ExpectedSpecialIORecord(const RecordTrack& track, std::string* why);
    void CompareRecord(const char* what, UnitId unit, const std::vector<uint8_t>& record,
                       const std::vector<uint8_t>& expected, const std::string& why);

    // Answers and statuses shared by every operation: the status is written
    // whatever the answer, the outputs only when it delivers. Every operation
    // but a location read (which a message makes first) checks that no
    // finding is waiting for its message.
    Answer Begin(int32_t* status, bool locationRead = false);
    HRESULT Message(uint16_t length, const char* text);
    // The message numbers of the record findings, checked against what this
    // host delivered for the unit of the last location read.
    void CheckFinding(uint32_t number);
    void CheckNoFindingPending(const char* before);
    const uint8_t* KeepDefinitionBytes(size_t count, bool null);

    ScriptReader reader_;
    ViolationHandler handler_;
    void* context_;
    Phase phase_ = Phase::Attach;
    uint32_t violations_ = 0;
    bool unitTreeGiven_ = false;
    // Whether AttachHost received the message log: without it the plug-in
    // sends no message, so none is waited for.
    bool messageLogGiven_ = false;
    bool locationRead_ = false;
    int32_t lastLocationStatus_ = 0;
    uint32_t recordsWritten_ = 0;
    uint32_t messagesSent_ = 0;

    // The kind code the plug-in took from the last classification read: the
    // delivered value on success; otherwise 0 in an analysis (as a failed
    // read counts there) and kKindUnread in a compilation, which compiles
    // nothing of such a channel.
    static constexpr int32_t kKindUnread = -1;
    int32_t channelKind_ = 0;
    // The unit of the last location read: the one a message is about.
    UnitId locationUnit_ = 0;
    bool locationUnitKnown_ = false;
    // A dataset count past the builder's room was delivered: its message
    // (13 or 14) must come on that unit before any other host operation.
    uint32_t pendingFinding_ = 0;
    UnitId pendingUnit_ = 0;
    std::map<UnitId, RecordTrack> records_;

    // The bytes of the last parameter read; freed by the next one.
    std::unique_ptr<uint8_t[]> parameterBytes_;
    // Definition bytes live as long as the host.
    std::vector<std::unique_ptr<uint8_t[]>> definitionBytes_;
};

}  // namespace fuzzhost
