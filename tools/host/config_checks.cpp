/*
 * Walks a configuration from modules through channels to sub-units and collects a warning wherever
 * the plug-in would misread, refuse or fail on a value. A channel's kind code decides which check
 * its sub-units get, so a channel without a known code ends the walk there. The record checks add
 * up the length the plug-in would build and compare it with its limit. Nothing in the
 * configuration is changed.
 */
#include "tools/host/config_checks.h"

#include "host/ph_codes.h"
#include "host/ph_records.h"
#include "subunits/CPhNX640RKDriveHandle.h"
#include "subunits/CPhNX640RKSpecialIOHandle.h"
#include "tools/host/echo_text.h"
#include "tools/host/json_path.h"

namespace host {

namespace {

// Serves a single call: Check and CheckOne move the collected warnings out, so a fresh Checker is
// made for each.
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

    // Definitions are found by their index member, not by their position in the list; of two with
    // the same index the first counts. The pointer leads into the unit and lasts no longer than
    // its definitions.
    static const DefinitionConfig* Definition(const UnitConfig& unit, int32_t index) {
        for (const DefinitionConfig& definition : unit.definitions) {
            if (definition.index == index) return &definition;
        }
        return nullptr;
    }

    // Gives null both past the end of the list and for an entry without a value. A parameter that
    // is there but empty gives a pointer to no bytes, which ChannelRecord words differently.
    static const Bytes* Parameter(const UnitConfig& unit, size_t index) {
        if (index >= unit.parameters.size() || !unit.parameters[index]) return nullptr;
        return &*unit.parameters[index];
    }

    // The length of the parameters first..last that the host has.
    static size_t ParameterBytes(const UnitConfig& unit, size_t first, size_t last) {
        size_t total = 0;
        // The last index is included, and a parameter that is absent adds nothing: lengths 4,
        // absent and 2 make 6.
        for (size_t index = first; index <= last; ++index) {
            if (const Bytes* bytes = Parameter(unit, index)) total += bytes->size();
        }
        return total;
    }

    // The dataset count that the record builders read from parameter 0.
    static size_t DatasetCount(const UnitConfig& unit) {
        const Bytes* count = Parameter(unit, kDatasetCountParameter);
        // Only the first byte counts, so the result lies in 0 to 255; a parameter of 02 01 gives
        // 2, and an absent or empty one gives 0.
        return count != nullptr && !count->empty() ? (*count)[0] : 0;
    }

    void Module(const UnitConfig& module, const std::string& path) {
        for (int32_t index = 0; index < kModuleRecordValues; ++index) {
            const DefinitionConfig* definition = Definition(module, index);
            // A definition that is not there is passed over without a warning.
            if (definition == nullptr) continue;
            const bool asByte = kModuleRecordKinds[index] == kByteValueKind;
            const std::string name = "definition " + std::to_string(index);
            // Tested before the number, since a byte string's value is in bytes and its number
            // says nothing about it.
            if (definition->kind == kByteStringValueKind) {
                Warn(module, path,
                     name + " is a byte string, but the module record reads it as " +
                         (asByte ? "a byte" : "a 32-bit value") +
                         ", which the host answers with 0 for a byte string");
            } else if (asByte && definition->number > 0xFF) {
                // Only the low eight bits reach the record: 511 arrives as 255, and 256 as 0.
                Warn(module, path,
                     name + " is " + std::to_string(definition->number) +
                         ", but the module record reads it as a byte and gets " +
                         std::to_string(definition->number & 0xFFu));
            }
        }
        for (size_t i = 0; i < module.children.size(); ++i) {
            Channel(module.children[i], ElementPath(MemberPath(path, "channels"), i));
        }
    }

    void Channel(const UnitConfig& channel, const std::string& path) {
        const DefinitionConfig* kind = Definition(channel, kKindCodeDefinition);
        if (kind == nullptr) {
            // Without the code there is no telling what the sub-units are, so none of them is
            // checked.
            Warn(channel, path,
                 "no definition 0, the channel's kind code: the host cannot answer the "
                 "plug-in's read of it, and the module's analysis fails");
            return;
        }
        uint32_t code = kind->number;
        if (kind->kind == kByteStringValueKind) {
            Warn(channel, path,
                 "definition 0, the kind code, is a byte string, but the plug-in reads it as a "
                 "32-bit value, which the host answers with 0 (a drive channel)");
            // Goes on with the value the host will answer, so the sub-units are checked as the
            // drives the plug-in will take them for.
            code = 0;
        }
        const std::string units = MemberPath(path, "units");
        const size_t count = channel.children.size();
        if (code == static_cast<uint32_t>(kDriveChannel)) {
            if (count > kMaxDrives) {
                Warn(channel, path,
                     std::to_string(count) + " drives: the plug-in takes at most " +
                         std::to_string(kMaxDrives) +
                         " in a channel; it reports message 11 and marks none of them");
            }
            // Each drive is checked even when there are too many, so its own problems show up in
            // the same run.
            for (size_t i = 0; i < count; ++i) Drive(channel.children[i], ElementPath(units, i));
        } else if (code == static_cast<uint32_t>(kSpecialIOChannel)) {
            if (count > kMaxSpecialIO) {
                Warn(channel, path,
                     std::to_string(count) + " special I/O units: the plug-in takes at most " +
                         std::to_string(kMaxSpecialIO) +
                         " in a channel; it reports message 12 and marks none of them");
            }
            for (size_t i = 0; i < count; ++i) {
                SpecialIO(channel.children[i], ElementPath(units, i));
            }
        } else if (code == static_cast<uint32_t>(kChannelWithoutHandle)) {
            // Sub-units listed under such a channel are not looked at; only its record is checked.
            ChannelRecord(channel, path);
        } else {
            // Code 2 ends up here as well, as does any code above 3.
            Warn(channel, path,
                 "kind code " + std::to_string(code) +
                     " is none that the plug-in handles (0 drives, 1 special I/O, 3 a channel "
                     "without sub-units): it reports message 1 and the module's analysis fails");
        }
    }

    void ChannelRecord(const UnitConfig& channel, const std::string& path) {
        const Bytes* record = Parameter(channel, 0);
        // An absent parameter counts as length 0, so it falls through to the last warning together
        // with the ones that are too short.
        const size_t length = record != nullptr ? record->size() : 0;
        if (length == kChannelRecordBytes) return;
        if (length > kChannelRecordBytes) {
            Warn(channel, path,
                 "parameter 0 has " + std::to_string(length) +
                     " bytes: the channel record is only its first 4");
            return;
        }
        // Reads "no parameter 0" when it is absent, "parameter 0 has 0 bytes" when it is empty and
        // "parameter 0 has 1 byte" for a single one.
        Warn(channel, path,
             std::string(record == nullptr ? "no parameter 0" : "parameter 0 has ") +
                 (record == nullptr ? ""
                                    : std::to_string(length) + (length == 1 ? " byte" : " bytes")) +
                 ": the channel record's other bytes are the plug-in's default 01 02 03 04");
    }

    // The drive type (definition 0) and its checking mask (definition 1) are
    // read as byte strings; returns the length the host hands out.
    size_t DriveBytes(const UnitConfig& drive, const std::string& path, int32_t index,
                      const char* what) {
        const DefinitionConfig* definition = Definition(drive, index);
        const std::string name = "definition " + std::to_string(index) + ", the " + what;
        // A drive without it is compiled only when marked, and then fails on
        // the read, which the report names.
        if (definition == nullptr) return 0;
        if (definition->kind != kByteStringValueKind) {
            Warn(drive, path,
                 name +
                     ", is a number, but the plug-in reads it as a byte string, which the "
                     "host answers with no bytes for a number: the " +
                     what + " comes out empty");
            // A number adds no bytes to the record, so the length that Drive sums stays what the
            // plug-in would build.
            return 0;
        }
        return definition->bytes.size();
    }

    void Drive(const UnitConfig& drive, const std::string& path) {
        // Both definitions are read before the dataset count is judged, so their warnings appear
        // even when too many datasets end the check early.
        const size_t typeLength = DriveBytes(drive, path, 0, "drive type");
        const size_t maskLength = DriveBytes(drive, path, 1, "checking mask");
        const size_t datasets = DatasetCount(drive);
        if (datasets > kMaxDriveDatasets) {
            Warn(drive, path,
                 DatasetsTooMany(datasets, kMaxDriveDatasets, "drive",
                                 kTooManyDriveDatasetsMessage));
            // No record is written in this case, so its length no longer matters.
            return;
        }
        // Each dataset adds one byte. Fixed parameters of 10 bytes, a type of 6, a mask of 6 and 8
        // datasets make 30, on top of the constant header and mask bytes.
        const size_t length =
            kDriveRecordHeaderBytes +
            ParameterBytes(drive, kDriveFirstFixedParameter, kDriveLastFixedParameter) +
            typeLength + maskLength + kDriveRecordMaskBytes + datasets;
        // The header is on both sides, so the limit is really on the content; it is counted in so
        // that the message gives whole record lengths. A record of exactly the limit passes.
        if (length > kDriveRecordHeaderBytes + kMaxDriveContent) {
            Warn(drive, path, TooLong(length, kDriveRecordHeaderBytes + kMaxDriveContent, "drive"));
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
        // Summed as for a drive, but without a type and a checking mask, which are not read for
        // these units.
        const size_t length =
            kSpecialIORecordHeaderBytes +
            ParameterBytes(unit, kSpecialIOFirstFixedParameter, kSpecialIOLastFixedParameter) +
            kSpecialIORecordMaskBytes + datasets;
        if (length > kSpecialIORecordHeaderBytes + kMaxSpecialIOContent) {
            Warn(
                unit, path,
                TooLong(length, kSpecialIORecordHeaderBytes + kMaxSpecialIOContent, "special I/O"));
        }
    }

    static std::string DatasetsTooMany(size_t count, size_t most, const char* record,
                                       uint32_t message) {
        return "parameter 0 gives " + std::to_string(count) + " dataset entries, but a " + record +
               " record has room for " + std::to_string(most) + ": the plug-in reports message " +
               std::to_string(message) + " and writes no record for this unit";
    }

    static std::string TooLong(size_t length, size_t most, const char* record) {
        return "its " + std::string(record) + " record would be " + std::to_string(length) +
               " bytes, more than the " + std::to_string(most) +
               " the plug-in builds: it reports message " + std::to_string(kRecordTooLongMessage) +
               " and writes no record for this unit";
    }

    // In the order of the walk: a unit's own warnings come before those of the units below it.
    std::vector<ConfigWarning> warnings_;
};

}  // namespace

std::string ConfigWarning::Text(const std::string& file) const {
    // Printable is applied to the finished line, so it covers the file name and path as well as
    // the message.
    return Printable(file + ": " + path + " " + Quoted(unit) + ": warning: " + what);
}

std::vector<ConfigWarning> CheckConfig(const Config& config) { return Checker().Check(config); }

std::vector<ConfigWarning> CheckModule(const UnitConfig& module, size_t index) {
    // The index only goes into the paths, so the warnings match those CheckConfig gives for the
    // module at that place. The module must still hold its values when this is called.
    return Checker().CheckOne(module, index);
}

}  // namespace host
