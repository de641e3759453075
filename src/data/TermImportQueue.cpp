#include "data/TermImportQueue.h"

#include <utility>

#include "data/IDeridiriManager.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/localization/LocalizationManager.h"

namespace Mirvel::Data {

using Platform::Localization::LanguageSource;
using Platform::Localization::LocalizationManager;
using Platform::Localization::SpreadsheetResult;

TermImportQueue::~TermImportQueue() { subscription_.Remove(); }

TermImportQueue& TermImportQueue::Of(Engine::World& world) { return world.Service<TermImportQueue>(); }

void TermImportQueue::Request(Engine::World& world, Engine::WeakPtr<IDeridiriManager> editor, Callback callback) {
  Entry entry{std::move(editor), std::move(callback)};
  if (busy_) {
    waiting_.push_back(std::move(entry));
    return;
  }
  Start(world, std::move(entry));
}

void TermImportQueue::Start(Engine::World& world, Entry entry) {
  busy_ = true;
  running_ = std::move(entry);
  LanguageSource* source = LocalizationManager::Of(world).FirstSource();
  if (!source) {
    // Nothing would ever report back; end the request rather than block the queue.
    Engine::Log::Warning("No localization term source to download; add one to the localization manager");
    Finish(world);
    return;
  }
  Engine::Log::Info("Downloading localization terms of source " + source->Name());
  Engine::World* worldPtr = &world;
  // Subscribed before the import starts: a source without a spreadsheet reports inside the call.
  subscription_ =
      source->OnUpdatedFromSpreadsheet.Subscribe([this, worldPtr](SpreadsheetResult result, const std::string& error) {
        subscription_.Remove();
        if (result != SpreadsheetResult::Success && result != SpreadsheetResult::NoNewData)
          Engine::Log::Warning("Localization terms not updated (" +
                               std::string(Platform::Localization::ToString(result)) + "): " + error);
        Finish(*worldPtr);
      });
  source->ImportFromSpreadsheet(/*force=*/true);
}

void TermImportQueue::Finish(Engine::World& world) {
  // The import has applied its data already; publish it.
  LocalizationManager& localization = LocalizationManager::Of(world);
  localization.UpdateSources();
  if (LanguageSource* source = localization.FirstSource()) source->UpdateDictionary(/*force=*/true);
  Entry finished = std::move(running_);
  running_ = Entry{};
  if (IDeridiriManager* editor = finished.editor.Get()) editor->SetAllOrganizersDirty();
  // Still busy while the callback runs, so a request it makes waits its turn.
  if (finished.callback) finished.callback();
  if (waiting_.empty()) {
    busy_ = false;
    return;
  }
  Entry next = std::move(waiting_.front());
  waiting_.pop_front();
  Start(world, std::move(next));
}

}  // namespace Mirvel::Data
