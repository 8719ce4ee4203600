#pragma once

#include <memory>

namespace kv::core {
class Application;
}
namespace kv::pictures {
class PictureServices;
}
namespace kv::toolkit {
class PrinterObject;
}

namespace kv::app {

// Joins the subsystems to the program's run: the picture layer (into pictureServices, which must outlive the run),
// the mailboxes and the EDA viewer, the note windows of every auction and the delivery settings' hooks.
void wireProgram(kv::core::Application& program, kv::toolkit::PrinterObject& printer,
                 std::unique_ptr<kv::pictures::PictureServices>& pictureServices);

} // namespace kv::app
