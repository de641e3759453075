// TermImportQueue: one device's localization-term imports from the shared
// spreadsheet, run one at a time in the order asked. Each forces the first
// term source to re-read its spreadsheet; when the source reports back
// (whatever the outcome) the sources and lookup are refreshed, the editor's
// lists are marked for refresh and the request's callback runs; then the next.
//
// Owner: the world (World::Service; two worlds are two devices), shared by
// its database managers. Each callback runs exactly once, on the main thread;
// a request made inside a callback waits behind those already waiting.
// Thread rules: main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include "engine/Event.h"
#include "engine/WeakPtr.h"

namespace Mirvel::Engine {
class World;
}

namespace Mirvel::Data {

class IDeridiriManager;

class TermImportQueue {
 public:
  using Callback = std::function<void()>;

  TermImportQueue() = default;
  ~TermImportQueue();
  TermImportQueue(const TermImportQueue&) = delete;
  TermImportQueue& operator=(const TermImportQueue&) = delete;

  static TermImportQueue& Of(Engine::World& world);

  // Starts an import, or queues it behind the running one. `editor` is told
  // to refresh its lists when this import ends (none: nobody is told);
  // `callback` may be empty. Without any term source the request ends at
  // once. The import's report may come inside this call (a source without
  // a spreadsheet), so the callback may run before it returns.
  void Request(Engine::World& world, Engine::WeakPtr<IDeridiriManager> editor, Callback callback);

  bool IsBusy() const { return busy_; }
  std::size_t WaitingCount() const { return waiting_.size(); }

 private:
  struct Entry {
    Engine::WeakPtr<IDeridiriManager> editor;
    Callback callback;
  };

  void Start(Engine::World& world, Entry entry);
  void Finish(Engine::World& world);

  bool busy_ = false;
  Entry running_;
  std::deque<Entry> waiting_;
  Engine::EventToken subscription_;
};

}  // namespace Mirvel::Data
