// Counts heap allocations made by this thread, to show that sending a message
// allocates nothing. Replacing the global allocation functions applies to the
// whole test program; they forward to malloc and free, which AddressSanitizer
// still checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "frame/MessageBus.h"
#include "frame/MessageTypes.h"

namespace {
// One counter per thread keeps allocations made by other threads out of a measurement. It starts
// from a constant, so it is ready even when operator new runs before main.
thread_local std::size_t allocations = 0;

// A size of 0 becomes 1 because malloc(0) may return null, which would look like running out of
// memory here. Failed attempts are counted too.
void* Allocate(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  ++allocations;
  // posix_memalign accepts only multiples of the pointer size, so a smaller alignment is raised:
  // with 8-byte pointers, 4 becomes 8.
  const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  void* p = nullptr;
  if (posix_memalign(&p, align, size ? size : 1) != 0) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// This form reports failure with null. The exception has to be caught inside, since one leaving a
// noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return AllocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
// Every form can end in free, because memory from malloc and from posix_memalign is both released
// that way; size and alignment are not needed. Keep the forms replaced as a set, so that no block
// goes to a different allocator than it came from.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace Mirvel::MessageBus {
namespace {

// On counts deliveries of messages without an argument, while OnCount adds up the arguments
// received.
struct Counter {
  int calls = 0;
  std::int64_t total = 0;
  void On() { ++calls; }
  void OnCount(std::int32_t count) { total += count; }
};

// Allocations made by `f` on this thread.
template <class F>
std::size_t AllocationsDuring(F&& f) {
  // Takes a difference instead of resetting the counter, so earlier allocations do not matter and
  // measurements can follow one another.
  const std::size_t before = allocations;
  f();
  return allocations - before;
}

TEST(MessageAllocation, TheCounterSeesAllocations) {
  // Without this the zero counts below would prove nothing.
  CloseARMsg message;
  Counter counter;
  EXPECT_GE(AllocationsDuring([&] { message.AddListener(MessageHandler<>::Bind<&Counter::On>(&counter)); }), 1u);
  // A direct call: unlike a new-expression, the compiler may not elide it.
  EXPECT_GE(AllocationsDuring([] { ::operator delete(::operator new(16)); }), 1u);
}

TEST(MessageAllocation, SendToTenListenersAllocatesNothing) {
  MessageBus bus;
  Counter counters[10];
  // Registration happens outside the measured part, since adding a listener may allocate. It also
  // creates both messages in the bus, so the Get calls measured below find them.
  for (Counter& c : counters) {
    bus.Get<CloseARMsg>().AddListener(MessageHandler<>::Bind<&Counter::On>(&c));
    bus.Get<NewSupportMessage>().AddListener(MessageHandler<std::int32_t>::Bind<&Counter::OnCount>(&c));
  }

  EXPECT_EQ(AllocationsDuring([&] {
              for (int i = 0; i < 100; ++i) bus.Get<CloseARMsg>().Send();
            }),
            0u);
  EXPECT_EQ(AllocationsDuring([&] { bus.Get<NewSupportMessage>().Send(2); }), 0u);

  // Shows that the sends really arrived; a bus that delivered nothing would also allocate nothing.
  // Each counter gets all 100 calls and the single value 2.
  for (const Counter& c : counters) {
    EXPECT_EQ(c.calls, 100);
    EXPECT_EQ(c.total, 2);
  }
}

TEST(MessageAllocation, GetOfARegisteredMessageAllocatesNothing) {
  MessageBus bus;
  // The first Get of each type registers it and is left unmeasured. Both ways of asking, by
  // template argument and by MessageType, are then repeated under measurement.
  bus.Get<CloseARMsg>();
  bus.Get(MessageType::Of<StartARMsg>());
  EXPECT_EQ(AllocationsDuring([&] {
              bus.Get<CloseARMsg>();
              bus.Get(MessageType::Of<StartARMsg>());
            }),
            0u);
}

}  // namespace
}  // namespace Mirvel::MessageBus
