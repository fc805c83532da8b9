// A unit of the configuration printed as the saved file holds it: the bytes
// that building the unit as a JSON value and printing it with an indent of
// two gives, written straight into a buffer. A plant's saved file has
// hundreds of thousands of units, and building a JSON value for each one
// costs more than reading the file did.
#pragma once

#include <cstddef>
#include <string>

#include "tools/host/config/config_model.h"

namespace host {

// Appends unit (at level, with its channels or sub-units) to text, every line
// after the first indented by depth spaces more, as a part of a document
// depth deep prints.
void AppendUnitText(std::string* text, const UnitConfig& unit, UnitLevel level, size_t depth);

}  // namespace host
