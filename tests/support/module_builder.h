// Small builders for the units of a module, with the parameters and definition
// values a record needs, so that a test states only what it is about.
#pragma once

#include <string>

#include "tools/unittree/unit_tree.h"

namespace testsupport {

// A drive with no datasets, no template, four 2-byte fixed-block parameters
// (too short for a position byte) and a 1-byte drive type and mask. Its
// record is 08 01 <8 fixed bytes> aa ff 00 00 00.
inline unittree::UnitRef AddPlainDrive(unittree::UnitTree& tree, UnitId channel,
                                       const std::string& name) {
    unittree::UnitRef drive = tree.AddChild(channel, name);
    drive.Param(0, {0}).Param(1, {0});
    drive.Param(2, {0x21, 0x22})
        .Param(3, {0x31, 0x32})
        .Param(4, {0x41, 0x42})
        .Param(5, {0x51, 0x52});
    drive.DefBytes(0, {0xAA}).DefBytes(1, {0xFF});
    return drive;
}

// A special I/O unit with no datasets and a 1-byte fixed block (no position
// byte). Its record is fe 5a 00 00 00 00 00 00.
inline unittree::UnitRef AddPlainSpecialIO(unittree::UnitTree& tree, UnitId channel,
                                           const std::string& name) {
    unittree::UnitRef unit = tree.AddChild(channel, name);
    unit.Param(0, {0}).Param(1, {0x5A}).Param(2, {});
    return unit;
}

}  // namespace testsupport
