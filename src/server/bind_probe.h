// Whether a listener could open on an address and port now: a bind as the listeners make it
// (reuse_address on), released at once. Names the endpoint a listener could not open, and
// the ports "grevik --check" finds in use.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>
#include <vector>

namespace grevik {

// "127.0.0.1:7799", "[::1]:7799"
std::string EndpointText(const boost::asio::ip::tcp::endpoint& endpoint);

// Empty when the endpoint can be bound; otherwise the system's reason.
std::string BindFault(const boost::asio::ip::tcp::endpoint& endpoint);

// The first of the endpoints that cannot be bound, with its reason ("127.0.0.1:7799: Address
// already in use"); empty when all can.
std::string FirstBindFault(const std::vector<boost::asio::ip::tcp::endpoint>& endpoints);

}  // namespace grevik
