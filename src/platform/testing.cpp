/*
 * Runs the Qt event loop in slices, until a condition holds or a time is up.
 */
#include "platform/testing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace pf::test {

bool pump(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    // Asked once more, so a condition met just as time ran out still counts.
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents();
    if (!done()) QThread::usleep(200);
  }
  return true;
}

void pump(int ms) {
  QDeadlineTimer deadline(ms);
  do {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  } while (!deadline.hasExpired());
}

}  // namespace pf::test
