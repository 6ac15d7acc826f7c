// How deep the elements of an XML text nest, found without parsing it, so that a recursive
// parser is never handed a text deeper than it can take. Comments, CDATA sections, processing
// instructions and declarations are passed over the way a parser passes over them; a text
// that is not well-formed may count deeper than it is, never shallower.
#pragma once

#include <string_view>

namespace grevik {

// True when some element lies more than max_depth elements deep (the root is at depth 1).
bool XmlNestingExceeds(std::string_view xml, int max_depth);

}  // namespace grevik
