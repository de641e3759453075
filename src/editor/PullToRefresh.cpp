/*
 * Watches a list's drag and scroll events and reloads the asset catalog after a long enough pull.
 * Awake connects the handlers, ScrollerScrolled arms the refresh during a drag, and OnEndDrag
 * carries it out and resets the state.
 */
#include "editor/PullToRefresh.h"

#include "data/UploadDownloadManager.h"
#include "editor/AbstractOrganizer.h"
#include "editor/ObjectOrganizer.h"
#include "editor/RecyclingListView.h"
#include "engine/Node.h"

namespace Mirvel::Editor {

void PullToRefresh::Awake() {
  if (!organizer.Get())
    if (auto* found = GetNode().GetComponentInParent<AbstractOrganizer>(true)) organizer = found->Weak<AbstractOrganizer>();
  AbstractOrganizer* list = organizer.Get();
  RecyclingListView* view = list ? list->scrollList.Get() : nullptr;
  if (!view) return;
  auto weak = Weak<PullToRefresh>();
  view->onScrolled = [weak](float position) {
    if (PullToRefresh* self = weak.Get()) self->ScrollerScrolled(position);
  };
  Listen(view->OnDragBegan, [weak] {
    if (PullToRefresh* self = weak.Get()) self->OnBeginDrag();
  });
  Listen(view->OnDragEnded, [weak] {
    if (PullToRefresh* self = weak.Get()) self->OnEndDrag();
  });
}

void PullToRefresh::ScrollerScrolled(float position) {
  // At the default threshold of 150, a position of -149 does nothing and -150 arms the refresh.
  // Scrolling back does not disarm it; only the end of the drag does.
  if (!_dragging || position > -pullDownThreshold) return;
  _pullToRefresh = true;
  if (Engine::Node* hint = releaseToRefreshHint.Get()) hint->SetActive(true);
}

void PullToRefresh::OnBeginDrag() { _dragging = true; }

void PullToRefresh::OnEndDrag() {
  _dragging = false;
  if (_pullToRefresh)
    if (auto* catalog = dynamic_cast<ObjectOrganizer*>(organizer.Get())) {
      // The reload answers later, when the page may be gone, so the catalog is held weakly.
      auto weakCatalog = catalog->Weak<AbstractOrganizer>();
      Data::UploadDownloadManager::ReloadFileList(
          [weakCatalog] {
            if (AbstractOrganizer* c = weakCatalog.Get()) c->RefreshItemList(false);
          },
          Anchor().Flag());
    }
  _pullToRefresh = false;
  if (Engine::Node* hint = releaseToRefreshHint.Get()) hint->SetActive(false);
}

}  // namespace Mirvel::Editor
