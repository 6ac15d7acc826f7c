#include "service/dependency_name.h"

namespace grevik {

// The service manager reads a leading "+" as the name of a load-order group, not a service;
// "\" cannot be part of a service name.
std::string DependencyNameFault(const std::string& name) {
  if (name.starts_with('+')) return "the name begins with \"+\", which names a group";
  if (name.find('\\') != std::string::npos) return "the name contains \"\\\"";
  return {};
}

}  // namespace grevik
