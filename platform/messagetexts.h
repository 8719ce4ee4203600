#pragma once

#include <QString>
#include <QVariantList>

namespace kv::texts {

// The program's numbered texts, e.g. text("DB", 1) gives "Error DB 1\r\nDe %0:s database ...".
// Returns an empty string for an unknown area/number.
QString text(const char* area, int number, const char* kind = "Error");
// The same with its %-arguments filled in by format().
QString text(const char* area, int number, const QVariantList& args, const char* kind = "Error");

// "Meld deze foutmelding bij Ostrevan SVP"
QString reportToOstrevan();
// "Sluit af en start uw PC en programma opnieuw op"
QString restartComputer();

// What happened and what to do, for database failures whose engine text says little to a user.
// A database on this computer (embedded) has no network between it and the program.
QString connectionLostExplanation(bool embedded);
QString readOnlyDatabaseExplanation();
QString missingObjectExplanation();

// Delphi-style Format: %s %d %u %x %f %e %g %n %m with index ("%0:s"), width ("%5d", "%-8s", "%*d")
// and precision ("%.2f"); "%%" gives "%". Numbers use the current locale's separators.
// A missing or wrong-typed argument gives its placeholder text unchanged.
QString format(const QString& pattern, const QVariantList& args);

} // namespace kv::texts
