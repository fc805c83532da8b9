// The message catalog of the shared unit tree host, under the host
// application's names.
#pragma once

#include "tools/unittree/message_catalog.h"

namespace host {

using unittree::kAnalyzeFailed;
using unittree::kAnalyzeSucceeded;
using unittree::kCompileFailed;
using unittree::kCompileSucceeded;
using unittree::kOtherNumber;
using unittree::MessageNumber;

}  // namespace host
