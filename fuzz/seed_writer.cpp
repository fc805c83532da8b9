// Writes the seed corpus of the fuzzed host: modules like those of the tests,
// built in an in-memory unit tree, are analysed and compiled by the plug-in
// while a recorder turns every answer of the tree's host into the input bytes
// that make the fuzzed host answer the same. Each seed is then replayed
// through the fuzzed host, which must find no broken rule and see the same
// records and messages.
//
//   seed_writer OUTPUT_FOLDER
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "fuzz/host_script.h"
#include "fuzz/plugin_run.h"
#include "plugin/ph_interfaces.h"
#include "server/stddll.h"
#include "tools/activation/plugin_object.h"
#include "tools/unittree/tree_host.h"
#include "tools/unittree/unit_tree.h"

namespace {

using fuzzhost::Answer;
using fuzzhost::ScriptWriter;
using unittree::Bytes;
using unittree::TreeHost;
using unittree::UnitRef;
using unittree::UnitTree;

// Forwards every operation to a tree's host and writes down its answer.
class Recorder : public IPhHost, public IPhUnitTree, public IPhMessageLog {
  public:
    // The tree's host is borrowed, not owned, so it must outlive the recorder; RecordSeed declares
    // it first for that reason.
    explicit Recorder(TreeHost& inner) : inner_(inner) {}
    virtual ~Recorder() = default;

    // The class has three interface bases, each with its own subobject, so the cast picks the
    // IPhHost one that activation expects. The other two are handed out by GetInterface.
    IPhHost* host() { return static_cast<IPhHost*>(this); }
    ScriptWriter& writer() { return writer_; }
    uint32_t records() const { return records_; }
    uint32_t messages() const { return messages_; }

    // The recorder lives on the stack of RecordSeed, so AddRef and Release keep no count and must
    // never delete it. The other interfaces are reached through GetInterface, which is why
    // QueryInterface can refuse everything.
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID&, void**) override { return E_NOTIMPL; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Reserved0() override { return E_NOTIMPL; }

    // Answered here without asking the tree's host, so that the plug-in gets the recorder's own
    // interfaces and its later calls pass through the recorder. The byte is written at each call
    // because the script follows the order of the calls.
    HRESULT STDMETHODCALLTYPE GetInterface(const GUID* iid, void** out) override {
        writer_.Byte(0);  // neither interface withheld
        // Only the unit tree's id is compared; any other id gets the message log. The casts
        // matter, since each base may lie at a different address within the object.
        if (IsEqualGUID(*iid, IID_IPhUnitTree)) {
            *out = static_cast<IPhUnitTree*>(this);
        } else {
            *out = static_cast<IPhMessageLog*>(this);
        }
        return S_OK;
    }

    // Calls the tree's host first, as the answer is known only from the out parameters, then
    // writes the status part, the length and the bytes, in that order. A null pointer still has
    // its length written but no bytes after it, and the null flag in the answer tells the two
    // cases apart.
    HRESULT STDMETHODCALLTYPE GetParameterValue(UnitId unit, int32_t index, const uint8_t** data,
                                                uint8_t* length, int32_t zero,
                                                int32_t* status) override {
        const HRESULT result = inner_.GetParameterValue(unit, index, data, length, zero, status);
        const Answer answer = Write(*status, result, *data == nullptr);
        if (answer.Delivers()) {
            writer_.Byte(*length);
            if (*data != nullptr) writer_.Fill(*data, *length);
        }
        return result;
    }
    // The child's id is written as the tree gave it, so a replay hands the plug-in the same ids
    // and the later calls carry the same arguments.
    HRESULT STDMETHODCALLTYPE GetFirstChild(UnitId unit, UnitId* child, int32_t* status) override {
        const HRESULT result = inner_.GetFirstChild(unit, child, status);
        if (Write(*status, result).Delivers()) writer_.Number(*child);
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetUnitStatus(UnitId unit, int32_t kind, uint16_t* word,
                                            int32_t* status) override {
        const HRESULT result = inner_.GetUnitStatus(unit, kind, word, status);
        if (Write(*status, result).Delivers()) writer_.Word(*word);
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetUnitLocation(UnitId unit, UnitLocation* location,
                                              int32_t* status) override {
        const HRESULT result = inner_.GetUnitLocation(unit, location, status);
        if (Write(*status, result).Delivers()) {
            // The location goes into the script as its whole memory image, sizeof(UnitLocation)
            // bytes in this machine's layout. A change to that struct therefore changes the form
            // of the input, and the seeds have to be written again.
            uint8_t bytes[sizeof(UnitLocation)];
            std::memcpy(bytes, location, sizeof bytes);
            writer_.Fill(bytes, sizeof bytes);
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetNextSibling(UnitId unit, UnitId* next, int32_t* status) override {
        const HRESULT result = inner_.GetNextSibling(unit, next, status);
        if (Write(*status, result).Delivers()) writer_.Number(*next);
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetChildCount(UnitId unit, uint32_t* count,
                                            int32_t* status) override {
        const HRESULT result = inner_.GetChildCount(unit, count, status);
        if (Write(*status, result).Delivers()) {
            // The limit comes from FuzzHost itself instead of a copied number, so a changed limit
            // reaches the recorded form on the next build.
            writer_.SmallNumber(*count, fuzzhost::FuzzHost::kCountLimit);
        }
        return result;
    }
    // What value points to depends on kind: one byte for 0, a 32-bit number for 1, and a pointer
    // to length bytes for 3. For another kind the answer is written without a payload. A new kind
    // needs its own branch below, in the form the fuzzed host reads.
    HRESULT STDMETHODCALLTYPE GetDefinitionValue(UnitId unit, int32_t index, int32_t kind,
                                                 void* value, uint16_t* length,
                                                 int32_t* status) override {
        const HRESULT result = inner_.GetDefinitionValue(unit, index, kind, value, length, status);
        const uint8_t* bytes = nullptr;
        // For kind 3 value is the address of a pointer, so the pointer itself is copied out here;
        // the bytes it leads to are written further down.
        if (kind == 3) std::memcpy(&bytes, value, sizeof bytes);
        // Filled in by hand instead of through Write, because wideLength has to be set before the
        // answer is written and Write knows nothing of it.
        Answer answer;
        answer.status = *status;
        answer.result = result;
        answer.deliver = false;
        answer.null = kind == 3 && bytes == nullptr;
        // A length of 255 still fits the one-byte form, while 256 needs the two-byte one. The seed
        // drive-long-type, with its 300 bytes, is there to reach the wide form.
        answer.wideLength = kind == 3 && *length > 0xFF;
        writer_.WriteAnswer(answer);
        if (!answer.Delivers()) return result;
        if (kind == 0) {
            uint8_t byte = 0;
            std::memcpy(&byte, value, 1);
            writer_.Byte(byte);
        } else if (kind == 1) {
            uint32_t number = 0;
            std::memcpy(&number, value, sizeof number);
            writer_.SmallNumber(number, fuzzhost::FuzzHost::kKindLimit);
        } else if (kind == 3) {
            // The width of the length must agree with the flag already written in the answer;
            // otherwise every byte after it would be read out of step.
            if (answer.wideLength) {
                writer_.Word(*length);
            } else {
                writer_.Byte(static_cast<uint8_t>(*length));
            }
            if (bytes != nullptr) writer_.Fill(bytes, *length);
        }
        return result;
    }
    // A call that only stores something has no payload: its status and result are all that the
    // plug-in sees, so nothing else is written.
    HRESULT STDMETHODCALLTYPE SetUnitData(UnitId unit, const uint32_t* values, int32_t count,
                                          int32_t* status) override {
        const HRESULT result = inner_.SetUnitData(unit, values, count, status);
        Write(*status, result);
        return result;
    }
    HRESULT STDMETHODCALLTYPE SetCompiledData(UnitId unit, const uint8_t* data, int32_t length,
                                              int32_t* status) override {
        // Counted before the tree's host answers, so a refused record counts as well. RecordSeed
        // compares the total with what the replay counted.
        ++records_;
        const HRESULT result = inner_.SetCompiledData(unit, data, length, status);
        Write(*status, result);
        return result;
    }
    HRESULT STDMETHODCALLTYPE SetUnitStatus(UnitId unit, int32_t kind, uint16_t value,
                                            int32_t* status) override {
        const HRESULT result = inner_.SetUnitStatus(unit, kind, value, status);
        Write(*status, result);
        return result;
    }
    // Messages are neither passed on to the tree's host nor given an answer in the script; the
    // recorder accepts them with S_OK. Only their number is kept, one total for errors, warnings
    // and information together.
    HRESULT STDMETHODCALLTYPE ReportError(UnitLocation, uint16_t, const char*, int32_t, uint16_t,
                                          uint16_t, uint16_t) override {
        ++messages_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReportWarning(UnitLocation, uint16_t, const char*, int32_t, uint16_t,
                                            uint16_t, uint16_t) override {
        ++messages_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReportInfo(UnitLocation, uint16_t, const char*, int32_t, uint16_t,
                                         uint16_t, uint16_t) override {
        ++messages_;
        return S_OK;
    }

  private:
    // The tree's host delivers exactly when it succeeds (no faults here).
    Answer Write(int32_t status, HRESULT result, bool null = false) {
        Answer answer;
        answer.status = status;
        answer.result = result;
        answer.deliver = false;
        // The null flag is kept only for a successful call. After a failure the pointer is no part
        // of the answer, so a null there is not recorded.
        answer.null = null && status == 0 && result == 0;
        writer_.WriteAnswer(answer);
        return answer;
    }

    // The order of calls into this host is also the order of the script, so an override must write
    // its answer before it returns.
    TreeHost& inner_;
    ScriptWriter writer_;
    uint32_t records_ = 0;
    uint32_t messages_ = 0;
};

// A module whose seven definition values are set, forced by its change bit so
// that every sub-unit is marked and compiled.
UnitRef AddModule(UnitTree& tree, uint16_t kind0 = 0x0008, uint16_t kind1 = 0x0001) {
    // Definition values 0 to 6 become 100 to 106, so each one can be told from the others in a
    // record. Callers that pass 0 for both kinds leave the module without change bits, so that
    // only the bits set on its sub-units are present.
    UnitRef module = tree.AddRoot("M");
    for (int32_t index = 0; index < 7; ++index) module.Def(index, 100 + index);
    module.Kind0(kind0).Kind1(kind1);
    return module;
}

// The kind is stored as definition value 0 of the channel. The seeds put drives under kind 0 and
// special I/O units under kind 1, and give kind 3 its bytes in parameter 0.
UnitRef AddChannel(UnitTree& tree, UnitId module, uint32_t kind) {
    return tree.AddChild(module, "C").Def(0, kind);
}

// Gives count rising bytes that wrap after 0xFF: Run(4, 0x20) is 20 21 22 23, and in Run(300,
// 0xA0) the byte at index 96 is 0 again. A count of 0 gives an empty value. Rising bytes make a
// shifted or shortened copy visible.
Bytes Run(size_t count, uint8_t first) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// A drive: dataset entries, template kind, four fixed parameters, drive type
// and checking mask.
UnitRef AddDrive(UnitTree& tree, UnitId channel, std::vector<Bytes> datasets, uint8_t templateKind,
                 std::vector<size_t> fixed, size_t typeLength, size_t maskLength) {
    // Parameter 0 holds the number of datasets, 1 the template kind, 2 to 5 the fixed parameters,
    // and the datasets start at 6. The count is taken from the vector, so it agrees with the
    // entries that follow as long as it fits one byte.
    UnitRef drive = tree.AddChild(channel, "D");
    drive.Param(0, {static_cast<uint8_t>(datasets.size())}).Param(1, {templateKind});
    // Reads fixed[0] to fixed[3] without a check, so callers must pass at least four lengths.
    for (size_t i = 0; i < 4; ++i) drive.Param(static_cast<int32_t>(2 + i), Run(fixed[i], 0x20));
    for (size_t i = 0; i < datasets.size(); ++i) {
        drive.Param(static_cast<int32_t>(6 + i), datasets[i]);
    }
    drive.DefBytes(0, Run(typeLength, 0xA0)).DefBytes(1, Run(maskLength, 0xF0));
    return drive;
}

// Laid out like a drive but shorter: the number of datasets in parameter 0, two byte runs in 1 and
// 2, and the datasets from 3 on. A length of 0 sets an empty parameter, which is not the same as
// leaving it out.
UnitRef AddSpecialIO(UnitTree& tree, UnitId channel, std::vector<Bytes> datasets, size_t first,
                     size_t second) {
    UnitRef unit = tree.AddChild(channel, "S");
    unit.Param(0, {static_cast<uint8_t>(datasets.size())});
    unit.Param(1, Run(first, 0x50)).Param(2, Run(second, 0x60));
    for (size_t i = 0; i < datasets.size(); ++i) {
        unit.Param(static_cast<int32_t>(3 + i), datasets[i]);
    }
    return unit;
}

// Each entry is three bytes: id, usage and priority. The ids count up from firstId, so Datasets(3,
// 2, 0) gives {1,2,0}, {2,2,0} and {3,2,0}.
std::vector<Bytes> Datasets(size_t count, uint8_t usage, uint8_t priority, uint8_t firstId = 1) {
    std::vector<Bytes> datasets;
    for (size_t i = 0; i < count; ++i) {
        datasets.push_back({static_cast<uint8_t>(firstId + i), usage, priority});
    }
    return datasets;
}

// The name is also the name of the seed's file, so it must be unique and usable as a file name; a
// second seed of the same name would overwrite the first. The function fills an empty tree and
// returns the id of the module to analyse and compile.
struct Seed {
    const char* name;
    std::function<UnitId(UnitTree&)> build;
};

const std::vector<Seed>& Seeds() {
    static const std::vector<Seed> seeds = {
        {"empty-module", [](UnitTree& tree) { return AddModule(tree, 0, 0).id(); }},
        {"module-record", [](UnitTree& tree) { return AddModule(tree, 0x0001, 0x0001).id(); }},
        {"empty-channels",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             AddChannel(tree, module, 0);
             AddChannel(tree, module, 1);
             return module.id();
         }},
        {"plain-drives",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 0).Kind1(0x0001);
             for (int i = 0; i < 3; ++i) AddDrive(tree, channel, {}, 0, {2, 2, 2, 2}, 1, 1);
             return module.id();
         }},
        {"drive-unforced-trigger",
         [](UnitTree& tree) {
             // Neither the module nor the channel has a change bit; among the five drives only the
             // second carries one.
             UnitRef module = AddModule(tree, 0, 0);
             UnitRef channel = AddChannel(tree, module, 0);
             for (int i = 0; i < 5; ++i) {
                 AddDrive(tree, channel, {}, 0, {2, 2, 2, 2}, 1, 1).Kind0(i == 1 ? 0x0002 : 0);
             }
             return module.id();
         }},
        {"drive-position-byte",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 0);
             AddDrive(tree, channel, {}, 0, {4, 4, 4, 4}, 2, 2).Position(7);
             return module.id();
         }},
        {"drive-templates",
         [](UnitTree& tree) {
             // Template kind 2 appears three times, with the position left alone, set to 5 and set
             // to 0, because an explicit 0 is a case of its own.
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 0);
             AddDrive(tree, channel, {}, 1, {4, 4, 4, 4}, 2, 2);
             AddDrive(tree, channel, {}, 2, {4, 4, 4, 4}, 2, 2);
             AddDrive(tree, channel, {}, 2, {4, 4, 4, 4}, 2, 2).Position(5);
             AddDrive(tree, channel, {}, 2, {4, 4, 4, 4}, 2, 2).Position(0);
             return module.id();
         }},
        {"drive-datasets",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 0);
             AddDrive(tree, channel, Datasets(8, 1, 1), 0, {3, 3, 3, 3}, 2, 2);
             AddDrive(tree, channel, Datasets(3, 2, 0), 0, {3, 3, 3, 3}, 2, 2);
             // Both ids are 0 here, while the calls above number theirs from 1.
             AddDrive(tree, channel, {{0, 1, 0}, {0, 2, 1}}, 0, {3, 3, 3, 3}, 2, 2);
             return module.id();
         }},
        {"drive-unused-high-priority",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 0);
             // Usage and priority vary separately: the second entry has usage 0 with priority 0,
             // the third usage 0 with priority 1.
             AddDrive(tree, channel, {{1, 1, 0}, {2, 0, 0}, {3, 0, 1}}, 0, {2, 2, 2, 2}, 1, 1);
             return module.id();
         }},
        {"drive-mask-length",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 0);
             // The type has 3 bytes and the mask 4, whereas the other AddDrive calls give both the
             // same length.
             AddDrive(tree, channel, {}, 0, {2, 2, 2, 2}, 3, 4);
             return module.id();
         }},
        {"drive-largest",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 0);
             // 80 + 10 + 10 + 3 + 3 = 106 content bytes.
             AddDrive(tree, channel, Datasets(3, 1, 0), 0, {20, 20, 20, 20}, 10, 10);
             return module.id();
         }},
        {"drive-too-large",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 0);
             // Differs from drive-largest only by a fourth dataset, which takes it past the 106
             // content bytes reached there.
             AddDrive(tree, channel, Datasets(4, 1, 0), 0, {20, 20, 20, 20}, 10, 10);
             return module.id();
         }},
        {"drive-too-many-datasets",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 0);
             // Nine datasets, one more than the longest list in drive-datasets, with short
             // parameters so that size is not what is being tried.
             AddDrive(tree, channel, Datasets(9, 1, 0), 0, {2, 2, 2, 2}, 1, 1);
             return module.id();
         }},
        {"drive-long-type",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 0);
             AddDrive(tree, channel, {}, 0, {2, 2, 2, 2}, 300, 300);
             return module.id();
         }},
        {"drives-25",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 0);
             for (int i = 0; i < 25; ++i) AddDrive(tree, channel, {}, 0, {1, 1, 1, 1}, 1, 1);
             return module.id();
         }},
        {"special-io-plain",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 1).Kind1(0x0001);
             AddSpecialIO(tree, channel, {}, 1, 0);
             AddSpecialIO(tree, channel, {}, 3, 4).Position(9);
             AddSpecialIO(tree, channel, {}, 1, 3);
             return module.id();
         }},
        {"special-io-datasets",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 1);
             AddSpecialIO(tree, channel, Datasets(10, 1, 1), 2, 2);
             AddSpecialIO(tree, channel, {{0, 2, 0}, {5, 0, 0}, {0, 1, 1}}, 2, 2);
             AddSpecialIO(tree, channel, {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}, 2, 2);
             return module.id();
         }},
        {"special-io-largest",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 1);
             // 90 + 6 + 10 = 106 content bytes.
             AddSpecialIO(tree, channel, Datasets(10, 2, 0), 45, 45);
             return module.id();
         }},
        {"special-io-too-large",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 1);
             // The two units go over in different ways: the first has 46 + 45 = 91 bytes where
             // special-io-largest has 90, making 107 content bytes, while the second is short but
             // has eleven datasets.
             AddSpecialIO(tree, channel, Datasets(10, 2, 0), 46, 45);
             AddSpecialIO(tree, channel, Datasets(11, 2, 0), 2, 2);
             return module.id();
         }},
        {"special-io-13",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 1);
             for (int i = 0; i < 13; ++i) AddSpecialIO(tree, channel, {}, 2, 2);
             return module.id();
         }},
        {"special-io-unforced",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree, 0, 0);
             UnitRef channel = AddChannel(tree, module, 1);
             for (int i = 0; i < 4; ++i) {
                 // Every unit has a bit set, but only the last has 0x0004; the others carry
                 // 0x0008.
                 AddSpecialIO(tree, channel, {}, 2, 2).Kind0(i == 3 ? 0x0004 : 0x0008);
             }
             return module.id();
         }},
        {"record-channel",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             AddChannel(tree, module, 3).Kind1(0x0003).Param(0, {9, 8, 7, 6, 5});
             AddChannel(tree, module, 3).Kind1(0x0002).Param(0, {1});
             // This channel has no parameter 0 at all, after one with five bytes and one with a
             // single byte.
             AddChannel(tree, module, 3).Kind1(0x0002);
             return module.id();
         }},
        {"unsupported-kind",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef channel = AddChannel(tree, module, 5).Kind1(0x0001);
             AddDrive(tree, channel, {}, 0, {2, 2, 2, 2}, 1, 1);
             return module.id();
         }},
        {"mixed-module",
         [](UnitTree& tree) {
             // The module lacks the 0x0008 bit that AddModule sets by default, so the bits on the
             // first and last channels and on the last drive stand on their own beside unmarked
             // neighbours.
             UnitRef module = AddModule(tree, 0, 0x0001);
             UnitRef drives = AddChannel(tree, module, 0).Kind0(0x0001);
             AddDrive(tree, drives, Datasets(2, 1, 0), 1, {4, 4, 4, 4}, 2, 2);
             AddDrive(tree, drives, Datasets(1, 2, 1), 2, {4, 4, 4, 4}, 2, 2);
             UnitRef special = AddChannel(tree, module, 1);
             AddSpecialIO(tree, special, Datasets(2, 1, 0), 3, 4);
             AddChannel(tree, module, 3).Kind1(0x0002).Param(0, {1, 2, 3, 4});
             AddChannel(tree, module, 0);
             UnitRef later = AddChannel(tree, module, 0).Kind0(0x0002);
             AddDrive(tree, later, {}, 0, {2, 2, 2, 2}, 1, 1).Kind0(0x0008);
             return module.id();
         }},
        {"missing-parameters",
         [](UnitTree& tree) {
             UnitRef module = AddModule(tree);
             UnitRef drives = AddChannel(tree, module, 0);
             // Built without AddDrive, which would set every parameter. This drive leaves out
             // parameters 0, 1, 3 and 4 and the second definition value; the next one has them
             // all, but all except parameter 2 are empty.
             tree.AddChild(drives, "D").Param(2, {1, 2}).Param(5, {}).DefBytes(0, {1});
             tree.AddChild(drives, "D")
                 .Param(0, {})
                 .Param(1, {})
                 .Param(2, {1})
                 .Param(3, {})
                 .Param(4, {})
                 .Param(5, {})
                 .DefBytes(0, {})
                 .DefBytes(1, {});
             UnitRef special = AddChannel(tree, module, 1);
             // Parameter 1 is missing, and the one dataset announced by the count has a single
             // byte instead of three.
             tree.AddChild(special, "S").Param(0, {1}).Param(2, {1, 2, 3}).Param(3, {7});
             return module.id();
         }},
    };
    return seeds;
}

struct ReplayCounts {
    uint32_t violations = 0;
};

// The context is the ReplayCounts that RecordSeed passes to the fuzzed host. Counting instead of
// stopping lets one run show every broken rule of a seed and still go on to the next seed.
void CountViolation(const std::string& what, void* context) {
    ++static_cast<ReplayCounts*>(context)->violations;
    std::fprintf(stderr, "  broken rule: %s\n", what.c_str());
}

// Analyses and compiles the module as a host does, through the recorder.
bool RecordSeed(const Seed& seed, const std::string& folder) {
    UnitTree tree;
    const UnitId module = seed.build(tree);
    TreeHost inner(tree);
    inner.SetRecording(false);
    Recorder recorder(inner);

    activation::PluginObject plugin =
        activation::PluginObject::Activate(&DllGetClassObject, recorder.host());
    // Stricter than RunPlugin, which goes on after a refused host: an unattached plug-in would
    // leave nothing worth recording, so no file is written.
    if (!plugin.ok()) {
        std::fprintf(stderr, "%s: %s\n", seed.name, plugin.error().c_str());
        return false;
    }
    // The module id must stand exactly here, after whatever activation asked of the host and
    // before the first pass, because RunPlugin reads it at that point. Moved elsewhere, it would
    // put the rest of the input out of step.
    recorder.writer().Number(module);
    int32_t result = 0;
    // The return values and results are not looked at: a module that the plug-in refuses is as
    // good a seed as one it compiles. The replay checks the results against its rules.
    plugin.config()->Analyze(module, 0, &result);
    plugin.config()->Compile(module, 0, &result);
    // Released before Finish closes the script and before the replay makes an object of its own.
    plugin.Release();

    const std::vector<uint8_t> input = recorder.writer().Finish();
    ReplayCounts counts;
    fuzzhost::FuzzHost replay(input.data(), input.size(), CountViolation, &counts);
    fuzzhost::RunPlugin(replay);
    bool ok = counts.violations == 0;
    // A replay can break no rule and still take another path through the plug-in; differing counts
    // of records or messages reveal that.
    if (replay.recordsWritten() != recorder.records() ||
        replay.messagesSent() != recorder.messages()) {
        std::fprintf(stderr, "  replay gave %u records and %u messages, the tree %u and %u\n",
                     replay.recordsWritten(), replay.messagesSent(), recorder.records(),
                     recorder.messages());
        ok = false;
    }
    std::printf("%-28s %5zu bytes, %2u records, %2u messages%s\n", seed.name, input.size(),
                recorder.records(), recorder.messages(), ok ? "" : "  REPLAY DIFFERS");
    // The file is written even when the replay differed, so the input can be examined; the return
    // value alone marks the seed as failed.
    const std::string path = folder + "/" + seed.name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fwrite(input.data(), 1, input.size(), file);
    std::fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    std::error_code error;
    // With an error code passed in, a failure does not throw. If the folder is not there
    // afterwards, opening each seed's file fails and the exit status becomes 1.
    std::filesystem::create_directories(argv[1], error);
    bool ok = true;
    // RecordSeed stands before ok in the condition so that it runs for every seed; the other way
    // round, the first failure would skip the rest.
    for (const Seed& seed : Seeds()) ok = RecordSeed(seed, argv[1]) && ok;
    return ok ? 0 : 1;
}
