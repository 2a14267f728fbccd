// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

// The fonts the windows use, made available to this process when the system lacks them, from the
// program's resources and without installing anything. Needs the GUI application object.
class TEmbeddedFonts
{
public:
    TEmbeddedFonts() = default;
    ~TEmbeddedFonts() { RemoveEmbeddedFonts(); }
    TEmbeddedFonts(const TEmbeddedFonts &) = delete;
    TEmbeddedFonts &operator=(const TEmbeddedFonts &) = delete;

    // Registers each record's font when no installed family of its face has the record's style
    // (bold: weight 700 or more), and substitutes "MS Shell Dlg 2" by a sans face that exists.
    void InstallEmbeddedFonts();
    // Unregisters what InstallEmbeddedFonts registered and drops the substitution.
    void RemoveEmbeddedFonts();

    // "Face (style)" of each record registered by this process, in record order.
    QStringList RegisteredRecords() const;
    // The face that stands for "MS Shell Dlg 2": the shipped sans face when it exists (installed
    // or registered), else the system's general font.
    static QString ShellDialogSubstitute();

private:
    QList<int> m_ids; // application font id per record, -1 when not registered
    bool m_installed = false;
};
