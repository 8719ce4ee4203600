/*
 * Builds the note window for a requested kind, handing each window the factory's environment and
 * parent widget; ownership of the window passes to the caller.
 */
#include "supplynotes/ui/auctionforms.h"

#include "core/dmod/aflevdmod.h"
#include "core/settings/deliverysettings.h"
#include "platform/db/dataset.h"
#include "platform/dialogs.h"
#include "platform/ui/progressbox.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printset.h"
#include "supplynotes/fhnoterules.h"
#include "supplynotes/noteedit.h"
#include "supplynotes/ui/fhbriefnummers.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLayout>
#include <QRadioButton>
#include <QPlainTextEdit>

namespace kv::supplynotes {


std::unique_ptr<kv::core::NoteWindow> AVBriefFormFactory::create(kv::core::NoteWindowKind kind)
{
    switch (kind) {
    case kv::core::NoteWindowKind::DirectLevering: return std::make_unique<TDirectLevForm>(m_env, m_parent);
    case kv::core::NoteWindowKind::VBA: return std::make_unique<TVBAabform>(m_env, m_parent);
    case kv::core::NoteWindowKind::BVF: return std::make_unique<TBVFabform>(m_env, m_parent);
    case kv::core::NoteWindowKind::VON: return std::make_unique<TVONabform>(m_env, m_parent);
    }
    // A kind outside the four handled ones yields no window, so callers must check for null.
    return nullptr;
}

} // namespace kv::supplynotes
