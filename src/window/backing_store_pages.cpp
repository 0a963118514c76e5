#include "window/backing_store_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QBackingStore>
#include <QImage>
#include <QWidget>
#include <cstdint>

namespace velmira {

void PrepareBackingStore(QWidget& window) {
  QBackingStore* store = window.backingStore();
  if (store == nullptr) return;
  // The first painting would size it just so; sized now, its pages can be had
  // in one call before that painting touches them one fault at a time, which
  // for a window of this size is thousands of faults.
  if (store->size() != window.size()) store->resize(window.size());
  const auto* image = dynamic_cast<const QImage*>(store->paintDevice());
  if (image == nullptr || image->isNull()) return;
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(image->constBits());
  const std::uintptr_t start = first / pageSize * pageSize;
  const std::uintptr_t end = first + static_cast<std::uintptr_t>(image->sizeInBytes());
  // Only advice: a system without it leaves the pages to come one by one.
  madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

}  // namespace velmira
