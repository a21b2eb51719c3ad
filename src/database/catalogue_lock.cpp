#include "database/catalogue_lock.h"

namespace k5 {

CatalogueMutex& catalogueMutex() {
  static CatalogueMutex mutex;
  return mutex;
}

}  // namespace k5
