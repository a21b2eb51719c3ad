#pragma once
// Splits the rows of a computation across the machine's cores. Only for work whose rows are
// independent (each row reads shared input and writes its own output rows), so the result is the
// same bit for bit whatever the number of threads.

#include <functional>

namespace k5 {

// Calls body(first, last) for bands of rows covering y1..y2 (inclusive) and returns when all are
// done. threads 0 means one per core; bands are at least minRows rows high. A band whose thread
// cannot be started runs on the calling thread.
void parallelRows(int y1, int y2, int threads, int minRows, const std::function<void(int first, int last)>& body);

int coreCount();

}  // namespace k5
