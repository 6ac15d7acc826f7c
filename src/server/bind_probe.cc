/*
 * Tests whether addresses can be bound by trying each with a throwaway acceptor, and reports the
 * first failure as text; an empty text means that no bind failed.
 */
#include "server/bind_probe.h"

#include <boost/asio/io_context.hpp>
#include <sstream>

namespace grevik {

using boost::asio::ip::tcp;

std::string EndpointText(const tcp::endpoint& endpoint) {
  std::ostringstream text;
  text << endpoint;
  return text.str();
}

std::string BindFault(const tcp::endpoint& endpoint) {
  boost::asio::io_context io;
  tcp::acceptor acceptor(io);
  boost::system::error_code error;
  acceptor.open(endpoint.protocol(), error);
  // Each step runs only if the one before succeeded, so error keeps the first failure.
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  // The acceptor closes on return, which frees the address again.
  return error ? error.message() : std::string();
}

std::string FirstBindFault(const std::vector<tcp::endpoint>& endpoints) {
  for (const tcp::endpoint& endpoint : endpoints) {
    if (std::string fault = BindFault(endpoint); !fault.empty()) {
      return EndpointText(endpoint) + ": " + fault;
    }
  }
  return {};
}

}  // namespace grevik
