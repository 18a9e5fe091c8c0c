#pragma once

// Small owners for GStreamer references, so that no early return leaks one.

#include <gst/gst.h>
#include <memory>

namespace vemra::client::media {

struct GstObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
template <class T> using GstRef = std::unique_ptr<T, GstObjectUnref>;

// Makes sure GStreamer is initialised; false when it cannot be.
bool ensureGstreamer();

} // namespace vemra::client::media
