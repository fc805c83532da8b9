// Built as C++14: hosts include host/ph_records.h, and a host project need
// not use the standard the component is built with.
#include "host/ph_records.h"

static_assert(sizeof kModuleRecordKinds / sizeof kModuleRecordKinds[0] == kModuleRecordValues,
              "one kind per module record value");
