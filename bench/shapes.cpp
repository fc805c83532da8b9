/*
 * Builds large unit trees to measure on: a module root, 256 channels below it and, depending on
 * the channel's kind, drives or special I/O units below each. AddModule does the whole job and
 * calls AddDrive or AddSpecialIO for each sub-unit, which fill in the parameters and definition
 * values a record is made of. The status words come last, written over the range of ids the call
 * has added, so the units must exist by then.
 */
#include "bench/shapes.h"

#include "host/ph_codes.h"

namespace nx640bench {

namespace {

constexpr uint16_t kAllChangeBits = 0x000F;
constexpr uint16_t kAllDueBits = 0x0003;

}  // namespace

void AddDrive(unittree::UnitTree& tree, UnitId channel, const std::string& name) {
    unittree::UnitRef drive = tree.AddChild(channel, name);
    // The position decides the template kind in parameter 1: position 0 gets 1, position 1 gets 2,
    // position 2 gets 1 again.
    const uint8_t position = static_cast<uint8_t>(drive.unit().indexInParent);
    const uint8_t templateKind = (position % 2 == 0) ? 1 : 2;
    drive.Param(0, {2}).Param(1, {templateKind});
    // Four parameters of four bytes give the 16-byte fixed block.
    drive.Param(2, {0x20, 0x21, 0x22, 0x23})
        .Param(3, {0x30, 0x31, 0x32, 0x33})
        .Param(4, {0x40, 0x41, 0x42, 0x43})
        .Param(5, {0x50, 0x51, 0x52, 0x53});
    // Dataset 0 cyclic with high priority, dataset 1 used otherwise.
    drive.Param(6, {0x11, 1, 1}).Param(7, {0x12, 2, 0});
    // Type and mask, four bytes each. The record is 2 length bytes + 16 + 4 + 4 + 3 mask bytes + 2
    // dataset ids = 31.
    drive.DefBytes(0, {0xA0, 0xA1, 0xA2, 0xA3}).DefBytes(1, {0xFF, 0xFF, 0x0F, 0x0F});
}

void AddSpecialIO(unittree::UnitTree& tree, UnitId channel, const std::string& name) {
    unittree::UnitRef unit = tree.AddChild(channel, name);
    unit.Param(0, {2});
    unit.Param(1, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17})
        .Param(2, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27});
    // Without a template kind, the dataset entries start at parameter 3. The record is 1 length
    // byte + 16 + 6 mask bytes + 2 ids = 25.
    unit.Param(3, {0x31, 1, 1}).Param(4, {0x32, 2, 0});
}

UnitId AddModule(unittree::UnitTree& tree, Shape shape, Marking marking, const std::string& name,
                 ModuleCounts* counts) {
    ModuleCounts local;
    ModuleCounts& made = counts != nullptr ? *counts : local;
    // A caller's counts are reset, not added to, so they describe this module alone.
    made = ModuleCounts{};
    // Ids run from 1 in the order of adding, so the next unit's id is the present size plus one.
    const size_t firstNew = tree.size() + 1;
    unittree::UnitRef module = tree.AddRoot(name);
    for (int32_t index = 0; index < 7; ++index) module.Def(index, 0x1000u + index);
    for (uint32_t c = 0; c < kChannelsPerModule; ++c) {
        uint32_t kind = kDriveChannel;
        if (shape == Shape::SpecialIO) kind = kSpecialIOChannel;
        if (shape == Shape::Mixed) {
            constexpr uint32_t kKinds[] = {kDriveChannel, kSpecialIOChannel, kChannelWithoutHandle};
            // Over 256 channels this gives 86 drive channels, 85 special I/O channels and 85 of
            // kind 3.
            kind = kKinds[c % 3];
        }
        const std::string channelName = name + ".C" + std::to_string(c);
        unittree::UnitRef channel = tree.AddChild(module, channelName);
        channel.Def(0, kind);
        ++made.channels;
        if (kind == kDriveChannel) {
            ++made.driveChannels;
            for (uint32_t d = 0; d < kDrivesPerChannel; ++d) {
                AddDrive(tree, channel, channelName + ".D" + std::to_string(d));
                ++made.drives;
            }
        } else if (kind == kSpecialIOChannel) {
            ++made.specialIOChannels;
            for (uint32_t u = 0; u < kSpecialIOPerChannel; ++u) {
                AddSpecialIO(tree, channel, channelName + ".S" + std::to_string(u));
                ++made.specialIOUnits;
            }
        } else {
            // A kind-3 channel has no sub-units; its four bytes sit on the channel itself.
            channel.Param(0, {9, 8, 7, 6});
        }
    }
    if (marking == Marking::Everything) {
        for (size_t id = firstNew; id <= tree.size(); ++id) {
            unittree::Unit& unit = tree.at(static_cast<UnitId>(id));
            unit.status[0] = kAllChangeBits;
            unit.status[1] = kAllDueBits;
        }
    }
    return module;
}

const char* ShapeName(Shape shape) {
    switch (shape) {
        case Shape::Drives:
            return "drives";
        case Shape::SpecialIO:
            return "specialio";
        case Shape::Mixed:
            return "mixed";
    }
    return "?";
}

const char* MarkingName(Marking marking) {
    return marking == Marking::Everything ? "everything" : "nothing";
}

}  // namespace nx640bench
