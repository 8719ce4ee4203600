// The picture steps of OK and Cancel, for the note editor's tabs.
#include "supplynotes/ui/picturespage.h"

#include "supplynotes/noteedit.h"

namespace kv::supplynotes {

bool ProcessPicturesOnOk(NoteEditorHost& host)
{
    const PictureStepContext step{host.environment(), host.note(), host.partijen(), host.ImageBankIndex(),
                                  host.photoServiceTicked(), [&host](NoteTab tab) { host.activateTab(tab); }};
    return PicturesOnOk(step);
}

bool ConfirmCancelWithTakenPictures(NoteEditorHost& host)
{
    return ConfirmCancelWithTakenPictures(host.environment(), host.TakenImageIDs());
}

} // namespace kv::supplynotes
