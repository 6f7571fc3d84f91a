// engine_record.h — the engine's global record `data` pointed at a record of
// the test's own.
#ifndef TESTS_SUPPORT_ENGINE_RECORD_H
#define TESTS_SUPPORT_ENGINE_RECORD_H

#include "state/state.h"

namespace testing_support {

// While it lives, `data` points at a zeroed record held here; the pointer it
// replaced comes back at destruction. A fixture member gives every test a
// fresh record, and a test that changes the record cannot leak the change
// into the next test.
class ScopedEngineData {
public:
    ScopedEngineData() : saved_(data) { data = &record_; }
    ~ScopedEngineData() { data = saved_; }
    ScopedEngineData(const ScopedEngineData&) = delete;
    ScopedEngineData& operator=(const ScopedEngineData&) = delete;

    EngineData& operator*() { return record_; }
    EngineData* operator->() { return &record_; }

private:
    EngineData record_{};
    EngineData* saved_;
};

// Points `data` at a zeroed record for the rest of the process, as the demo's
// start-up does: what the engine hangs on it stays reachable to the end.
inline EngineData* engineRecordForTheProcess() {
    data = new EngineData();
    return data;
}

}  // namespace testing_support

#endif  // TESTS_SUPPORT_ENGINE_RECORD_H
