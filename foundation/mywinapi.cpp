#include "foundation/mywinapi.h"

#include "tracing/mytrace.h"

void TMyCriticalSection::Enter() {
  MY_TRACE("TMyCriticalSection::Enter");
  FCriticalSection.lock();
}

void TMyCriticalSection::Leave() {
  MY_TRACE("TMyCriticalSection::Leave");
  FCriticalSection.unlock();
}
