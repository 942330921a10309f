// How deep the property tree's XML reader nests elements, counted in one flat
// pass. The reader recurses once per element level while it parses, so the
// count has to split the markup exactly where the reader splits it: anything
// that reads a comment, a declaration or a quoted value differently hides
// levels from the count or invents some.
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <string>

namespace Orx {

// The deepest element level the reader builds from document, an element
// without contents ("<a/>") included; counting stops once past limit. Where
// the reader fails on the document, the levels it entered before it failed
// are counted, or more, never fewer. As for the reader, a NUL character ends
// the document.
ORLIX_COMMON_EXPORT int xmlElementNesting(const std::string& document, int limit);

} // namespace Orx
