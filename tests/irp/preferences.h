// Whether the readings of a frame name `first` before `last` through the
// protocol file's preferences: one protocol preferred over the next, all of
// the same runs. The tests of the engine and of the whole protocol file ask
// it of a reading that is not the protocol that was rendered.
#pragma once

#include <algorithm>
#include <vector>

#include "irtool/irp/database.h"

inline bool preferred_through(const irp::Frame& frame, const irp::Protocol& last) {
    std::vector<const irp::Match*> all{&frame.best};
    for (const irp::Match& m : frame.alternatives) all.push_back(&m);
    std::vector<const irp::Match*> reached{&frame.best};
    for (size_t i = 0; i < reached.size(); ++i) {
        if (reached[i]->protocol == &last) return true;
        for (const irp::Match* m : all) {
            const bool seen = std::find(reached.begin(), reached.end(), m) != reached.end();
            if (!seen && m->reading.last_run == reached[i]->reading.last_run &&
                reached[i]->protocol->preferred_to(*m->protocol, reached[i]->reading.parameters)) {
                reached.push_back(m);
            }
        }
    }
    return false;
}
