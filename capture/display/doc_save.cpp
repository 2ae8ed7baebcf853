// Saving an image document: a temporary pipeline over the document's frame
// store, set up by the kind of save, writes the frame at its own bit depth
// and size through the TIFF or the plain writer.
#include "capture/display/image_doc.h"
#include "capture/frames/image_files.h"

namespace orva::capture {

bool CImageDoc::SaveTiff(const char* path, SaveKind kind, bool msbAlign) {
    return Save(path, kind, true, msbAlign);
}

bool CImageDoc::SavePlain(const char* path, SaveKind kind) { return Save(path, kind, false, false); }

bool CImageDoc::Save(const char* path, SaveKind kind, bool tiff, bool msbAlign) {
    if (path == nullptr) return false;
    sys::CheckedRecursiveLock hold(docLock_);
    CDisplayPipeline temporary(&store_);
    DisplayParams params, current;
    temporary.GetParams(&params);
    pipeline_.GetParams(&current);
    switch (kind) {
        case SaveKind::kRaw:
            temporary.headerMode = 0;
            break;
        case SaveKind::kAdjustedColour:
            temporary.headerMode = 1;
            break;
        case SaveKind::kAsDisplayed:
            params.levels = current.levels;
            temporary.headerMode = 2;
            break;
        default:
            return false;
    }
    // Reduction, enlargement and the 8-bit display stay off: the saved image
    // keeps the frame's bit depth and size.
    params.demosaic.algorithm = current.demosaic.algorithm;
    temporary.SetParams(&params);
    temporary.Refresh();
    Orva_Frame frame{};
    FrameHeader header{};
    // Nothing fetched: no file is created.
    if (!temporary.GetNewestFrame(&frame, &header)) return false;
    bool written = false;
    if (tiff) {
        CTiffWriter writer;
        written = writer.Open(path) && writer.Write(frame, msbAlign);
        writer.Close();
    } else {
        CPnmWriter writer;
        written = writer.Open(path) && writer.Write(frame);
        written = writer.Close() && written;
    }
    temporary.headerMode = 3;
    temporary.ReleaseFrame();
    return written;
}

}  // namespace orva::capture
