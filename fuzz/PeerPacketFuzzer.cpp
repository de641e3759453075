// Multi-user packets as peers send them: the frame reader and the field
// reader never read past the packet, a frame that reads writes back the same
// bytes, and the network manager drops what does not read without crashing
// (a packet it neither delivers nor drops is a fault).
#include "FuzzSupport.h"
#include "engine/Node.h"
#include "multiuser/NetSerializer.h"
#include "multiuser/NetworkManagerBase.h"
#include "multiuser/PeerPacket.h"

using namespace Mirvel;
using namespace Mirvel::Multiuser;

namespace {

struct QueueBackend : NetworkManagerBase {
  std::vector<Bytes> incoming;
  bool IsSupported() const override { return true; }
  int GetPacketQueueSize() override { return static_cast<int>(incoming.size()); }
  ReceivedData ReceiveInternal() override {
    ReceivedData data;
    data.success = true;
    data.data = std::move(incoming.back());
    incoming.pop_back();
    return data;
  }
  void SendToAllInternal(const Bytes&, PacketReliability) override {}

 protected:
  std::string DeviceUniqueIdentifier() const override { return "fuzz"; }
};

QueueBackend& Manager() {
  static QueueBackend* manager = [] {
    Engine::World& world = Fuzz::TheWorld();
    QueueBackend* m = nullptr;
    world.Build([&] { m = world.CreateNode("network")->AddComponent<QueueBackend>(); });
    m->StartService();
    return m;
  }();
  return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mirvel::Fuzz::ForgetLogLines forget;
  const Bytes packet(data, data + size);
  const auto read = PeerPacket::Read(packet);
  if (read) {
    const auto again = PeerPacket::Frame(read->fromUserId, read->toUserId, read->payload);
    MIRVEL_FUZZ_CHECK(again && *again == packet, "a frame that reads writes other bytes");
    // Every field kind read from the payload stays inside it.
    NetSerializer s;
    for (int i = 0; i < 64 && !s.Failed(); ++i) {
      switch (i % 4) {
        case 0: (void)s.GetString(read->payload); break;
        case 1: (void)s.GetFloat(read->payload); break;
        case 2: (void)s.GetBool(read->payload); break;
        default: (void)s.GetInt(read->payload); break;
      }
      MIRVEL_FUZZ_CHECK(s.Index() <= read->payload.size(), "the reader's cursor left the payload");
    }
  }
  QueueBackend& manager = Manager();
  const std::size_t before = manager.DroppedPacketCount() + manager.DeliveredPacketCount();
  manager.incoming.push_back(packet);
  Fuzz::TheWorld().Step(1.0 / 60);
  const std::size_t after = manager.DroppedPacketCount() + manager.DeliveredPacketCount();
  const bool consumedWithoutCount = read && (read->toUserId.empty() || read->toUserId == "fuzz") &&
                                    read->payload[0] != 0;
  if (consumedWithoutCount)
    MIRVEL_FUZZ_CHECK(after == before + 1, "a packet for this device was neither delivered nor dropped");
  if (!read) MIRVEL_FUZZ_CHECK(after == before + 1, "a malformed packet was not counted as dropped");
  return 0;
}
