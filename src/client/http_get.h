// A blocking HTTP/1.1 GET of the server's HTTP endpoint, for tests and benchmarks.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <string>

namespace grevik {

struct HttpGetReply {
  int status = 0;  // 0 when no reply came
  std::string headers;
  std::string body;
};

// Sends "GET target" with Connection: close and reads the reply to its end.
inline HttpGetReply HttpGet(int port, const std::string& target) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)},
                 error);
  if (error) return {};
  std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  boost::asio::write(socket, boost::asio::buffer(request), error);
  std::string raw;
  boost::asio::read(socket, boost::asio::dynamic_buffer(raw), error);
  HttpGetReply reply;
  size_t end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
  reply.status = std::stoi(raw.substr(9, 3));
  reply.headers = raw.substr(0, end);
  reply.body = raw.substr(end + 4);
  return reply;
}

}  // namespace grevik
