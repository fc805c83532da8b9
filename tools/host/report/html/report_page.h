// The style sheet and script that the HTML report page carries inline, so
// that the page needs no other file and makes no request.
#pragma once

namespace host {

extern const char kReportPageStyle[];
extern const char kReportPageScript[];
// Written before the first folded module of a page that has any.
extern const char kFoldedModulesStyle[];

}  // namespace host
