#include "tools/host/config/config_checks.h"

#include <optional>

#include "host/ph_codes.h"
#include "host/ph_records.h"
#include "subunits/CPhNX640RKDriveHandle.h"
#include "subunits/CPhNX640RKSpecialIOHandle.h"
#include "tools/host/config/reader/echo_text.h"
#include "tools/host/config/reader/json_path.h"

namespace host {

namespace {

// Change bits of the kind-0 words that make the analysis mark units (the
// module's, a channel's, a sub-unit's), and the kind-1 bits of what is due.
constexpr uint16_t kModuleTrigger = 0x0001 | 0x0008;
constexpr uint16_t kChannelTrigger = 0x0001 | 0x0002;
constexpr uint16_t kSubUnitTrigger = 0x0002 | 0x0004;

// Dataset entry bytes: usage 1 or 2 is a used dataset, priority 1 high.
constexpr uint8_t kUsedCyclic = 1;
constexpr uint8_t kUsedOther = 2;
constexpr uint8_t kHighPriority = 1;

// What `run` does with a module, as far as the warnings need it. The
// analysis reads every channel until one fails it, and then run compiles
// nothing of the module; the compilation writes the module record when the
// module's kind-1 bit 0x0001 is set by then, and a sub-unit's record when its
// bit 0x0002 is, and stops at the first host call that fails.
struct RunPrediction {
    bool analysisFails = false;
    bool moduleRecordDue = false;
    // Per channel: the analysis marks every sub-unit of its run.
    std::vector<bool> runMarked;
};

const DefinitionConfig* FindDefinition(const UnitConfig& unit, int32_t index) {
    for (const DefinitionConfig& definition : unit.definitions) {
        if (definition.index == index) return &definition;
    }
    return nullptr;
}

// The channel's kind code as the plug-in reads it: a 32-bit read of
// definition 0, which the host answers with 0 for a byte string.
uint32_t KindCode(const DefinitionConfig& kind) {
    return kind.kind == kByteStringValueKind ? 0 : kind.number;
}

// The most sub-units that the analysis walks in a channel of that code; 0
// for a code without a handle.
size_t RunLimit(uint32_t code) {
    if (code == static_cast<uint32_t>(kDriveChannel)) return kMaxDrives;
    if (code == static_cast<uint32_t>(kSpecialIOChannel)) return kMaxSpecialIO;
    return 0;
}

// The analysis pass, from the status words the file gives (without faults).
RunPrediction PredictRun(const UnitConfig& module) {
    RunPrediction prediction;
    prediction.runMarked.assign(module.children.size(), false);
    bool force = (module.kind0 & kModuleTrigger) != 0;
    bool moduleMarked = force || (module.kind1 & kUnitDataDue) != 0;
    for (size_t i = 0; i < module.children.size(); ++i) {
        const UnitConfig& channel = module.children[i];
        const DefinitionConfig* kind = FindDefinition(channel, 0);
        // The kind read fails, and with it the analysis.
        if (kind == nullptr) {
            prediction.analysisFails = true;
            break;
        }
        // The channel trigger acts before the channel's own walk.
        if ((channel.kind0 & kChannelTrigger) != 0) force = moduleMarked = true;
        const uint32_t code = KindCode(*kind);
        if (code == static_cast<uint32_t>(kChannelWithoutHandle) || channel.children.empty()) {
            continue;
        }
        const size_t limit = RunLimit(code);
        if (limit == 0) {
            prediction.analysisFails = true;
            break;
        }
        // Past the limit the walk reads and marks nothing.
        if (channel.children.size() > limit) continue;
        bool changed = false;
        for (const UnitConfig& unit : channel.children) {
            changed = changed || (unit.kind0 & kSubUnitTrigger) != 0;
        }
        if (changed) moduleMarked = true;
        prediction.runMarked[i] = force || changed;
    }
    prediction.moduleRecordDue = moduleMarked;
    return prediction;
}

class Checker {
  public:
    std::vector<ConfigWarning> Check(const Config& config) {
        for (size_t i = 0; i < config.modules.size(); ++i) {
            Module(config.modules[i], ElementPath("$.modules", i));
        }
        return std::move(warnings_);
    }
    std::vector<ConfigWarning> CheckOne(const UnitConfig& module, size_t index) {
        Module(module, ElementPath("$.modules", index));
        return std::move(warnings_);
    }

  private:
    void Warn(const UnitConfig& unit, const std::string& path, const std::string& what) {
        warnings_.push_back({path, unit.name, what});
    }

    static const Bytes* Parameter(const UnitConfig& unit, size_t index) {
        if (index >= unit.parameters.size() || !unit.parameters[index]) return nullptr;
        return &*unit.parameters[index];
    }

    // The length of the parameters first..last that the host has.
    static size_t ParameterBytes(const UnitConfig& unit, size_t first, size_t last) {
        size_t total = 0;
        for (size_t index = first; index <= last; ++index) {
            if (const Bytes* bytes = Parameter(unit, index)) total += bytes->size();
        }
        return total;
    }

    // The dataset count that the record builders read from parameter 0.
    static size_t DatasetCount(const UnitConfig& unit) {
        const Bytes* count = Parameter(unit, 0);
        return count != nullptr && !count->empty() ? (*count)[0] : 0;
    }

    // A dataset entry that is not used but marked high priority, for which
    // the plug-in reports message 8 and writes no record.
    static bool UnusedHighPriority(const UnitConfig& unit, size_t first, size_t count) {
        for (size_t index = first; index < first + count; ++index) {
            const Bytes* entry = Parameter(unit, index);
            if (entry == nullptr) continue;
            const uint8_t usage = entry->size() > 1 ? (*entry)[1] : 0;
            const uint8_t priority = entry->size() > 2 ? (*entry)[2] : 0;
            if (priority == kHighPriority && usage != kUsedCyclic && usage != kUsedOther) {
                return true;
            }
        }
        return false;
    }

    // The failed host call that ends the compilation: no later unit or
    // channel of the module is compiled, so nothing more is warned of.
    void CompilationFails(const UnitConfig& unit, const std::string& path,
                          const std::string& what) {
        Warn(unit, path,
             what +
                 ": the host cannot answer that read, and the plug-in ends the "
                 "compilation with message 5, compiling nothing after it");
        compiling_ = false;
    }

    void Module(const UnitConfig& module, const std::string& path) {
        const RunPrediction prediction = PredictRun(module);
        // run compiles a module only after a successful analysis.
        compiling_ = !prediction.analysisFails;
        if (compiling_ && prediction.moduleRecordDue) ModuleRecord(module, path);
        for (size_t i = 0; i < module.children.size(); ++i) {
            if (!Channel(module.children[i], ElementPath(MemberPath(path, "channels"), i),
                         prediction.runMarked[i])) {
                break;
            }
        }
    }

    // Definitions 0 to 6, read whole or the record is not written.
    void ModuleRecord(const UnitConfig& module, const std::string& path) {
        for (int32_t index = 0; index < 7; ++index) {
            if (FindDefinition(module, index) == nullptr) {
                CompilationFails(
                    module, path,
                    "no definition " + std::to_string(index) + ", which the module record reads");
                return;
            }
        }
        for (int32_t index = 0; index < 7; ++index) {
            const DefinitionConfig* definition = FindDefinition(module, index);
            const bool asByte = kModuleRecordKinds[index] == kByteValueKind;
            const std::string name = "definition " + std::to_string(index);
            if (definition->kind == kByteStringValueKind) {
                Warn(module, path,
                     name + " is a byte string, but the module record reads it as " +
                         (asByte ? "a byte" : "a 32-bit value") +
                         ", which the host answers with 0 for a byte string");
            } else if (asByte && definition->number > 0xFF) {
                Warn(module, path,
                     name + " is " + std::to_string(definition->number) +
                         ", but the module record reads it as a byte and gets " +
                         std::to_string(definition->number & 0xFFu));
            }
        }
    }

    // False when the analysis ends at this channel.
    bool Channel(const UnitConfig& channel, const std::string& path, bool runMarked) {
        const DefinitionConfig* kind = FindDefinition(channel, 0);
        if (kind == nullptr) {
            Warn(channel, path,
                 "no definition 0, the channel's kind code: the host cannot answer the "
                 "plug-in's read of it, and the module's analysis fails");
            return false;
        }
        if (kind->kind == kByteStringValueKind) {
            Warn(channel, path,
                 "definition 0, the kind code, is a byte string, but the plug-in reads it as a "
                 "32-bit value, which the host answers with 0 (a drive channel)");
        }
        const uint32_t code = KindCode(*kind);
        const std::string units = MemberPath(path, "units");
        const size_t count = channel.children.size();
        if (code == static_cast<uint32_t>(kChannelWithoutHandle)) {
            if (compiling_ && (channel.kind1 & kCompiledDataDue) != 0) ChannelRecord(channel, path);
            return true;
        }
        const size_t limit = RunLimit(code);
        if (limit == 0) {
            // The factory looks at the kind only for a channel with sub-units.
            if (count == 0) {
                Warn(channel, path,
                     "kind code " + std::to_string(code) +
                         " is none that the plug-in handles (0 drives, 1 special I/O, 3 a "
                         "channel without sub-units), but the channel has no sub-units: it "
                         "reports message 0, as for any empty channel, and the passes go on");
                return true;
            }
            Warn(channel, path,
                 "kind code " + std::to_string(code) +
                     " is none that the plug-in handles (0 drives, 1 special I/O, 3 a channel "
                     "without sub-units): it reports message 1 and the module's analysis fails");
            return false;
        }
        const bool drives = code == static_cast<uint32_t>(kDriveChannel);
        if (count > limit) {
            Warn(channel, path,
                 std::to_string(count) + (drives ? " drives" : " special I/O units") +
                     ": the plug-in takes at most " + std::to_string(limit) +
                     " in a channel; it reports message " +
                     std::to_string(drives ? kTooManyDrivesMessage : kTooManySpecialIOMessage) +
                     " and marks none of them");
        }
        // The compilation walks every sub-unit, past the limit too, and
        // builds the records of those marked by then.
        for (size_t i = 0; i < count && compiling_; ++i) {
            const UnitConfig& unit = channel.children[i];
            if (!runMarked && (unit.kind1 & kCompiledDataDue) == 0) continue;
            if (drives) {
                Drive(unit, ElementPath(units, i));
            } else {
                SpecialIO(unit, ElementPath(units, i));
            }
        }
        return true;
    }

    void ChannelRecord(const UnitConfig& channel, const std::string& path) {
        const Bytes* record = Parameter(channel, 0);
        const size_t length = record != nullptr ? record->size() : 0;
        if (length == kChannelRecordBytes) return;
        if (length > kChannelRecordBytes) {
            Warn(channel, path,
                 "parameter 0 has " + std::to_string(length) +
                     " bytes: the channel record is only its first 4");
            return;
        }
        Warn(channel, path,
             std::string(record == nullptr ? "no parameter 0" : "parameter 0 has ") +
                 (record == nullptr ? ""
                                    : std::to_string(length) + (length == 1 ? " byte" : " bytes")) +
                 ": the channel record's other bytes are the plug-in's default 01 02 03 04");
    }

    // The name of the last parameter that a record reads: its last fixed
    // parameter, or its last dataset entry.
    static std::string LastParameter(size_t lastRead, size_t lastFixed) {
        std::string name = "no parameter " + std::to_string(lastRead);
        if (lastRead > lastFixed) {
            name += " (dataset entry " + std::to_string(lastRead - lastFixed - 1) + ")";
        }
        return name + ", the last that the record reads";
    }

    // The drive type (definition 0) and its checking mask (definition 1) are
    // read as byte strings; returns the length the host hands out, or
    // nothing when the drive lacks it and the compilation fails.
    std::optional<size_t> DriveBytes(const UnitConfig& drive, const std::string& path,
                                     int32_t index, const char* what) {
        const DefinitionConfig* definition = FindDefinition(drive, index);
        const std::string name = "definition " + std::to_string(index) + ", the " + what;
        if (definition == nullptr) {
            CompilationFails(drive, path, "no " + name);
            return std::nullopt;
        }
        if (definition->kind != kByteStringValueKind) {
            Warn(drive, path,
                 name +
                     ", is a number, but the plug-in reads it as a byte string, which the "
                     "host answers with no bytes for a number: the " +
                     what + " comes out empty");
            return 0;
        }
        return definition->bytes.size();
    }

    // In the order of the record builder: the dataset count, the last
    // parameter read, the two definitions, the high-priority check, the
    // record's length.
    void Drive(const UnitConfig& drive, const std::string& path) {
        const size_t datasets = DatasetCount(drive);
        if (datasets > kMaxDriveDatasets) {
            Warn(drive, path,
                 DatasetsTooMany(datasets, kMaxDriveDatasets, "drive",
                                 kTooManyDriveDatasetsMessage));
            return;
        }
        const size_t lastRead = kDriveLastFixedParameter + datasets;
        if (Parameter(drive, lastRead) == nullptr) {
            CompilationFails(drive, path, LastParameter(lastRead, kDriveLastFixedParameter));
            return;
        }
        const std::optional<size_t> typeLength = DriveBytes(drive, path, 0, "drive type");
        if (!typeLength) return;
        const std::optional<size_t> maskLength = DriveBytes(drive, path, 1, "checking mask");
        if (!maskLength) return;
        if (UnusedHighPriority(drive, kDriveLastFixedParameter + 1, datasets)) return;
        const size_t length =
            kDriveRecordHeaderBytes +
            ParameterBytes(drive, kDriveFirstFixedParameter, kDriveLastFixedParameter) +
            *typeLength + *maskLength + kDriveRecordMaskBytes + datasets;
        if (length > kDriveRecordHeaderBytes + kMaxDriveContent) {
            Warn(drive, path,
                 TooLong(length, kDriveRecordHeaderBytes + kMaxDriveContent, "drive",
                         kRecordTooLongMessage));
        }
    }

    void SpecialIO(const UnitConfig& unit, const std::string& path) {
        const size_t datasets = DatasetCount(unit);
        if (datasets > kMaxSpecialIODatasets) {
            Warn(unit, path,
                 DatasetsTooMany(datasets, kMaxSpecialIODatasets, "special I/O",
                                 kTooManySpecialIODatasetsMessage));
            return;
        }
        const size_t lastRead = kSpecialIOLastFixedParameter + datasets;
        if (Parameter(unit, lastRead) == nullptr) {
            CompilationFails(unit, path, LastParameter(lastRead, kSpecialIOLastFixedParameter));
            return;
        }
        if (UnusedHighPriority(unit, kSpecialIOLastFixedParameter + 1, datasets)) return;
        const size_t length =
            kSpecialIORecordHeaderBytes +
            ParameterBytes(unit, kSpecialIOFirstFixedParameter, kSpecialIOLastFixedParameter) +
            kSpecialIORecordMaskBytes + datasets;
        if (length > kSpecialIORecordHeaderBytes + kMaxSpecialIOContent) {
            Warn(unit, path,
                 TooLong(length, kSpecialIORecordHeaderBytes + kMaxSpecialIOContent, "special I/O",
                         kSpecialIORecordTooLongMessage));
        }
    }

    static std::string DatasetsTooMany(size_t count, size_t most, const char* record,
                                       uint32_t message) {
        return "parameter 0 gives " + std::to_string(count) + " dataset entries, but a " + record +
               " record has room for " + std::to_string(most) + ": the plug-in reports message " +
               std::to_string(message) + " and writes no record for this unit";
    }

    static std::string TooLong(size_t length, size_t most, const char* record, uint32_t message) {
        return "its " + std::string(record) + " record would be " + std::to_string(length) +
               " bytes, more than the " + std::to_string(most) +
               " the plug-in builds: it reports message " + std::to_string(message) +
               " and writes no record for this unit";
    }

    std::vector<ConfigWarning> warnings_;
    // Whether the compilation of the module checked gets this far.
    bool compiling_ = false;
};

}  // namespace

std::string ConfigWarning::Text(const std::string& file) const {
    return Printable(file + ": " + path + " " + Quoted(unit) + ": warning: " + what);
}

std::vector<ConfigWarning> CheckConfig(const Config& config) { return Checker().Check(config); }

std::vector<ConfigWarning> CheckModule(const UnitConfig& module, size_t index) {
    return Checker().CheckOne(module, index);
}

}  // namespace host
