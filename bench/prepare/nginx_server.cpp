/*
 * Starts a private nginx on a generated configuration and returns from the constructor once the
 * port accepts connections. The port has to be chosen first because it is written into the
 * configuration, and the file must be complete before nginx is spawned. The destructor stops the
 * process.
 */
#include "nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "loopback_http.h"
#include "processes.h"

namespace bench {

// bind alone makes the kernel assign a port, so no listen is needed. The socket is closed before
// returning so that nginx can bind the number itself.
uint16_t freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopbackAddress();
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    fail("no free loopback port");
  ::close(fd);
  return ntohs(address.sin_port);
}

bool waitForPort(uint16_t port) {
  // 500 attempts with 10 ms pauses give a starting server about 5 seconds, as a refused loopback
  // connection fails at once. Each attempt takes a new socket, since one whose connect failed
  // should not be reused.
  for (int attempt = 0; attempt < 500; ++attempt) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(port);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

NginxServer::NginxServer(const std::string& folder, const std::string& mediaDir,
                         const std::map<int64_t, std::string>& runtimeFiles) {
  std::filesystem::create_directories(folder + "/temp");
  port_ = freeLoopbackPort();
  const std::string config = folder + "/nginx.conf";
  {
    // The enclosing block ends the stream's life, and so flushes the file, before nginx reads it.
    std::ofstream out(config, std::ios::trunc);
    // As root, nginx hands its workers to an unprivileged user.
    if (::geteuid() == 0) out << "user nobody nogroup;\n";
    // "daemon off" keeps nginx from detaching, so the spawned pid remains the one to stop.
    out << "daemon off;\nworker_processes 1;\n"
        << "pid " << folder << "/nginx.pid;\n"
        << "error_log " << folder << "/error.log warn;\n"
        << "events { worker_connections 256; }\n"
        << "http {\n"
        << "  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 100000;\n"
        << "  default_type application/octet-stream;\n"
        << "  client_body_temp_path " << folder << "/temp/body;\n"
        << "  proxy_temp_path " << folder << "/temp/proxy;\n"
        << "  fastcgi_temp_path " << folder << "/temp/fastcgi;\n"
        << "  uwsgi_temp_path " << folder << "/temp/uwsgi;\n"
        << "  scgi_temp_path " << folder << "/temp/scgi;\n"
        << "  server {\n    listen 127.0.0.1:" << port_ << ";\n";
    for (const auto& [session, file] : runtimeFiles) {
      // An exact match for each session: session 1 answers only at /admin/game-sessions/1/runtime.
      out << "    location = /admin/game-sessions/" << session << "/runtime {\n"
          << "      default_type application/json;\n      alias " << file << ";\n    }\n";
    }
    // The pattern is quoted because nginx would take the brace of {64} for the start of a block.
    // $1 is the asset id, so the file depends on neither session nor document.
    out << "    location ~ \"^/admin/game-sessions/[0-9]+/documents/[^/]+/media/([a-f0-9]{64})$\" "
           "{\n"
        << "      alias " << mediaDir << "/$1;\n    }\n"
        << "  }\n}\n";
  }
  pid_ = spawn({"nginx", "-p", folder, "-c", config, "-e", folder + "/error.log"},
               folder + "/stderr.log");
  if (pid_ < 0 || !waitForPort(port_)) fail("nginx did not start; see " + folder + "/error.log");
}

NginxServer::~NginxServer() { stop(pid_); }

}  // namespace bench
