#include "net/http_tunnel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/tcp_socket.h"
#include "support/peer_scripted_server.h"

namespace vantrel {
namespace {

using test::TPeerConnection;
using test::TScriptedPeer;

TEST(TunnelMessages, RequestTargetAndStatusLine) {
  EXPECT_EQ(TunnelRequest("example.org", "443", "", ""),
            "CONNECT example.org:443 HTTP/1.0\r\n\r\n");
  EXPECT_EQ(TunnelRequest("example.org", "443", "Aladdin", "open sesame"),
            "CONNECT example.org:443 HTTP/1.0\r\n"
            "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
  EXPECT_EQ(TunnelTarget("2001:db8::7"), "[2001:db8::7]");
  EXPECT_EQ(TunnelTarget("192.0.2.1"), "192.0.2.1");
  EXPECT_EQ(TunnelTarget("beef"), "beef");  // a host name, though hexadecimal
  EXPECT_EQ(TunnelStatusOpens("HTTP/1.1 204 No Content\r"), true);
  EXPECT_EQ(TunnelStatusOpens("HTTP/1.0 407 Proxy Authentication Required\r"), false);
  EXPECT_EQ(TunnelStatusOpens("HTTP/1.0 20"), std::nullopt);  // not longer than 11
  EXPECT_EQ(TunnelStatusOpens("HTTP/1.0 200"), true);
  EXPECT_EQ(TunnelStatusOpens("Server: tinyproxy\r"), std::nullopt);
  EXPECT_TRUE(IsTunnelResponseEnd("\r"));
  EXPECT_FALSE(IsTunnelResponseEnd("\r\r"));
}

// A proxy that records the request head and answers with `answer`; after a
// 2xx answer it talks like the target: a greeting line.
class TScriptedProxy {
 public:
  explicit TScriptedProxy(std::string answer)
      : Peer_([this, answer](TPeerConnection& connection) {
          const std::string request = connection.ReceiveUntil("\r\n\r\n");
          {
            std::lock_guard<std::mutex> lock(Mutex_);
            Request_ = request;
          }
          connection.Send(answer);
          connection.Send("220 target speaking\r\n");
          connection.StaySilent(5000);
        }) {}

  void Use(TxxTcpSocket& socket) const {
    socket.TunnelIP = "127.0.0.1";
    socket.TunnelPort = Peer_.Port();
  }
  std::string Request() {
    std::lock_guard<std::mutex> lock(Mutex_);
    return Request_;
  }

 private:
  std::mutex Mutex_;
  std::string Request_;
  TScriptedPeer Peer_;
};

TEST(TunnelClient, GrantedTunnelCarriesTheConnectionAndReportsItsTarget) {
  TScriptedProxy proxy("HTTP/1.0 200 Connection established\r\nProxy-agent: test\r\n\r\n");
  TxxTcpSocket socket;
  proxy.Use(socket);
  socket.Connect("mail.example", "smtp");
  ASSERT_EQ(socket.LastError(), 0);
  EXPECT_EQ(proxy.Request(), "CONNECT mail.example:25 HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(socket.TunnelOpen());
  EXPECT_EQ(socket.RemoteIP(), "mail.example");
  EXPECT_EQ(socket.RemotePort(), 25);
  EXPECT_EQ(socket.ReadLine(5000), "220 target speaking");
}

TEST(TunnelClient, AuthenticationRequiredFailsWithUnusable) {
  TScriptedProxy proxy(
      "HTTP/1.0 407 Proxy Authentication Required\r\n"
      "Proxy-Authenticate: Basic realm=\"x\"\r\n\r\n");
  TxxTcpSocket socket;
  proxy.Use(socket);
  socket.TunnelUser = "user";
  socket.TunnelPass = "wrong";
  socket.Connect("::1", "443");
  EXPECT_EQ(socket.LastError(), kSockUnusable);
  EXPECT_FALSE(socket.TunnelOpen());
  EXPECT_EQ(proxy.Request(),
            "CONNECT [::1]:443 HTTP/1.0\r\n"
            "Proxy-Authorization: Basic dXNlcjp3cm9uZw==\r\n\r\n");
}

TEST(TunnelClient, ProxyClosingEarlyOrSendingAnEndlessHeadFails) {
  const std::vector<std::pair<TScriptedPeer::TScript, std::int32_t>> rows = {
      {[](TPeerConnection& connection) {
         connection.ReceiveUntil("\r\n\r\n");
         connection.ShutdownSend();
         connection.StaySilent(5000);
       },
       kSockConnectionReset},
      {[](TPeerConnection& connection) {
         connection.ReceiveUntil("\r\n\r\n");
         connection.Send("HTTP/1.0 200 OK\r\n");
         for (int i = 0; i < kMaxTunnelResponseLines + 50; ++i) {
           if (!connection.Send("X-Padding: " + std::to_string(i) + "\r\n"))
             return;
         }
         connection.StaySilent(5000);
       },
       kSockUnusable},
  };
  for (const auto& [script, error] : rows) {
    TScriptedPeer proxy(script);
    TxxTcpSocket socket;
    socket.TunnelIP = "127.0.0.1";
    socket.TunnelPort = proxy.Port();
    socket.Connect("127.0.0.1", "443");
    EXPECT_EQ(socket.LastError(), error);
    EXPECT_FALSE(socket.TunnelOpen());
  }
}

}  // namespace
}  // namespace vantrel
