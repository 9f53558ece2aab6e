// The patch loop against nginx speaking HTTP/2 over TLS on 127.0.0.1: the
// files fetched ahead on several connections, and a kept half continued
// with a range request, arrive whole over HTTP/2 streams.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/base/format.h"
#include "common/net/http.h"
#include "common/patcher/partial_download.h"
#include "common/patcher/patch_loop.h"
#include "support/background_process.h"
#include "support/noise.h"
#include "support/patch_entry.h"
#include "support/scoped_env.h"
#include "support/self_signed_posix.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "support/wait.h"

namespace common {
namespace {

using testing_support::BackgroundProcess;
using testing_support::Noise;
using testing_support::PatchEntry;
using testing_support::ReadAll;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TestClock;
using testing_support::WaitUntil;

// Only this fixed install path is looked for; the test skips when nothing is there.
constexpr const char* kNginx = "/usr/sbin/nginx";

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

// A loopback port nobody listens on at the moment of asking.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  // Binding to port 0 lets the kernel pick an unused port, which getsockname then reads back into
  // addr.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // The socket is closed before nginx starts, so the port is released for nginx to bind.
  close(fd);
  return ntohs(addr.sin_port);
}

// True when a TCP connect to the port succeeds, that is, when something is listening; polled below
// until nginx is up.
bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

TEST(PatchHTTP2Test, DownloadsAheadAndAResumeOverHTTP2Streams) {
  // Skips rather than fails on machines without nginx.
  if (!std::filesystem::exists(kNginx)) GTEST_SKIP() << kNginx << " is not installed";
  TempDir site, client;
  const auto identity = testing_support::MakeSelfSigned("IP:127.0.0.1");
  site.Write("tls/cert.pem", identity.pem);
  site.Write("tls/key.pem", identity.key_pem);

  std::vector<PatchFile> needed;
  std::vector<std::string> contents;
  // Six files: index 1 has 3 << 20 = 3145728 bytes, and the others 20000 + 1000 * i bytes (20000,
  // 22000 … 25000), each with its own seed 70 + i.
  for (int i = 0; i < 6; ++i) {
    // One file of 3 MiB, the rest small.
    contents.push_back(Noise(i == 1 ? 3 << 20 : 20000 + 1000 * i, 70 + i));
    needed.push_back(PatchEntry(Sprintf("Data/f%d.dat", i), contents.back()));
    // nginx serves root, so a file written to files/Data/f0.dat is fetched at /files/Data/f0.dat.
    site.Write("files/" + needed.back().Path, contents.back());
  }
  // An earlier run kept the first half of the large file.
  const PatchFile& large = needed[1];
  // Half of the large file is 1572864 bytes, with a record of its size and hash beside it, so the
  // loop should ask only for the rest with a range request.
  client.Write(large.Path + ".brightfold.tmp", contents[1].substr(0, contents[1].size() / 2));
  client.Write(large.Path + ".brightfold.part",
               EncodePartialRecord({large.Size, large.SHA256, ""}));

  const int port = FreePort();
  const std::string root = site.path();
  // daemon off and master_process off keep nginx as one foreground process that BackgroundProcess
  // can watch. The pid file, logs and every temp path sit under root. The access log writes
  // protocol, status and URI, which is what the log check below reads. The arguments are root
  // eight times, the port, then root three more times.
  site.Write("nginx.conf",
             Sprintf(R"(daemon off;
master_process off;
pid %s/nginx.pid;
error_log %s/error.log;
events { worker_connections 64; }
http {
  log_format proto '$server_protocol $status $request_uri';
  access_log %s/access.log proto;
  client_body_temp_path %s;
  proxy_temp_path %s;
  fastcgi_temp_path %s;
  uwsgi_temp_path %s;
  scgi_temp_path %s;
  server {
    listen 127.0.0.1:%d ssl http2;
    ssl_certificate %s/tls/cert.pem;
    ssl_certificate_key %s/tls/key.pem;
    root %s;
  }
}
)",
                     root, root, root, root, root, root, root,
                     root, port, root, root, root));
  // -c names the config and -p sets the prefix; nginx's own output goes to nginx-output.log, which
  // is shown if it fails to start.
  BackgroundProcess nginx(kNginx, {"-c", root + "/nginx.conf", "-p", root},
                          root + "/nginx-output.log");
  ASSERT_TRUE(nginx.started());
  // Also stops waiting when nginx exits, so a start-up failure is reported at once and the next
  // check prints both logs.
  ASSERT_TRUE(WaitUntil([&] { return Accepts(port) || !nginx.Running(); }));
  ASSERT_TRUE(nginx.Running()) << ReadAll(root + "/nginx-output.log")
                               << ReadAll(root + "/error.log");

  ScopedEnv env;
  // CURL_CA_BUNDLE is cleared and SSL_CERT_FILE is pointed at the test certificate, so the client
  // trusts the certificate nginx presents.
  env.Set("CURL_CA_BUNDLE", std::nullopt);
  env.Set("SSL_CERT_FILE", site.File("tls/cert.pem"));
  PatchLoopInput input{"https://cms.test/api", Sprintf("https://127.0.0.1:%d/files/", port),
                       client.path(), needed};
  // Four connections make the loop fetch files ahead alongside the large one, as concurrent
  // streams over HTTP/2.
  input.connections = 4;
  input.new_client = [] { return http::NewClient(std::chrono::seconds(30)); };
  auto http = http::NewClient(std::chrono::seconds(30));
  TestClock clock;
  // A bare base observer; this test checks only the files written and the server's log.
  PatchLoopObserver quiet;
  auto st = RunPatchLoop(*http, clock, input, quiet);
  ASSERT_TRUE(st) << st.error().message();
  for (size_t i = 0; i < needed.size(); ++i) {
    EXPECT_EQ(ReadAll(client.File(needed[i].Path)), contents[i]) << needed[i].Path;
  }

  // One line per request: every one over HTTP/2, the large file's a range.
  const std::string log = ReadAll(root + "/access.log");
  int lines = 0;
  // Only text that ends in '\n' is counted as a line.
  for (size_t pos = 0, end; (end = log.find('\n', pos)) != std::string::npos; pos = end + 1) {
    const std::string line = log.substr(pos, end - pos);
    ++lines;
    EXPECT_TRUE(line.starts_with("HTTP/2.0 ")) << line;
    if (line.find("/files/Data/f1.dat") != std::string::npos) {
      // The large file must get 206 Partial Content, which shows the kept half was continued
      // rather than fetched again.
      EXPECT_TRUE(line.starts_with("HTTP/2.0 206 ")) << line;
    }
  }
  // Exactly one request per file: no retries, and no whole second fetch of the large file.
  EXPECT_EQ(lines, static_cast<int>(needed.size())) << log;
}

}  // namespace
}  // namespace common
