/*
 * Declares the factory that the core note code calls to get a supply-note window of a given kind;
 * it holds the environment and parent widget that it passes to each window it makes.
 */
#pragma once

#include "core/dmod/notewindow.h"
#include "supplynotes/ui/avbriefform.h"
#include "supplynotes/ui/vonabform.h"
#include "supplynotes/ui/bvfabform.h"
#include "supplynotes/ui/directlevform.h"
#include "supplynotes/ui/vbaabform.h"

#include <memory>

namespace kv::supplynotes {

// Makes the note window of an auction.
class AVBriefFormFactory : public kv::core::NoteWindowFactory
{
public:
    AVBriefFormFactory(NoteEditorEnvironment env, QWidget* parent = nullptr) : m_env(std::move(env)), m_parent(parent) {}
    std::unique_ptr<kv::core::NoteWindow> create(kv::core::NoteWindowKind kind) override;

private:
    NoteEditorEnvironment m_env;
    QWidget* m_parent;
};

} // namespace kv::supplynotes
