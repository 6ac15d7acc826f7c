// What the platform's service manager cannot take as the name of a service that this one
// depends on, beyond what no service name may hold (UnitNameFault).
#pragma once

#include <string>

namespace grevik {

// Why name cannot stand in the service's list of dependencies; empty when it can.
std::string DependencyNameFault(const std::string& name);

}  // namespace grevik
