// The settings store: sections of key=value text entries, parsed from and written to a
// file through six overridable hooks, with typed read and write operations.
//
// File format. "[name]" starts a section; "key=value" lines follow it; '#' and ';' start
// comment lines. A value is either a run of printable ASCII without spaces, or a quoted
// text in which \a \b \t \n \v \f \r, \" and \\ are escapes, \xHH is the character
// U+00HH and \uHHHH the character U+HHHH. The writer quotes a value that holds a space or
// needs an escape, escapes U+0000-U+001F and U+007F-U+00FF with \x (the control
// characters 7-13 by their letters) and everything above U+00FF with \u, so every UTF-16
// value survives a round trip. Lines of any length are read whole with the default hooks.
#pragma once

#include "toolkit/FXDict.h"

class FXSettings : public FXDict {
  FXDECLARE(FXSettings)
public:
  FXSettings();
  ~FXSettings() override;

  // Parses a file into the store; entries read are marked when mark is set. False when the
  // file cannot be opened.
  bool parseFile(const FXWString& filename, bool mark);
  // Writes every marked entry. The file is opened at the first section, so a store without
  // sections writes nothing (opened false). False when opening or any write failed.
  bool unparseFile(const FXWString& filename, bool* opened = nullptr);

  FXStringDict* find(const FXWString& section) const {
    return static_cast<FXStringDict*>(FXDict::find(section));
  }

  FXWString readStringEntry(const FXWString& section, const FXWString& key,
                            const FXWString& def = FXWString()) const;
  FXint readIntEntry(const FXWString& section, const FXWString& key, FXint def = 0) const;
  FXuint readUnsignedEntry(const FXWString& section, const FXWString& key, FXuint def = 0) const;
  FXdouble readRealEntry(const FXWString& section, const FXWString& key, FXdouble def = 0.0) const;
  FXColor readColorEntry(const FXWString& section, const FXWString& key, FXColor def = 0) const;
  bool readBoolEntry(const FXWString& section, const FXWString& key, bool def = false) const;

  bool writeStringEntry(const FXWString& section, const FXWString& key, const FXWString& value);
  bool writeIntEntry(const FXWString& section, const FXWString& key, FXint value);
  bool writeUnsignedEntry(const FXWString& section, const FXWString& key, FXuint value);
  bool writeRealEntry(const FXWString& section, const FXWString& key, FXdouble value);
  bool writeColorEntry(const FXWString& section, const FXWString& key, FXColor value);
  bool writeBoolEntry(const FXWString& section, const FXWString& key, bool value);

  bool deleteEntry(const FXWString& section, const FXWString& key);
  bool existingEntry(const FXWString& section, const FXWString& key) const;
  bool deleteSection(const FXWString& section);
  bool existingSection(const FXWString& section) const;
  bool clear();

  bool isModified() const { return modified; }
  void setModified(bool m = true) { modified = m; }

  // File hooks. The handle is whatever openRead/openWrite put there (a FILE* here).
  virtual void openRead(void*& handle, const FXWString& path);
  virtual void openWrite(void*& handle, const FXWString& path);
  // One line of at most size - 1 bytes, its newline included when it fits; false at end.
  virtual bool readLine(char* buffer, FXint size, void* handle);
  virtual bool close(void* handle);
  virtual bool writeText(const char* text, void* handle);
  virtual bool writeNewline(void* handle);

  // Line buffer of the parser: longer lines arrive in pieces, which the parser joins when
  // the hook keeps the newline (as the default one does).
  static const FXint LINE_BUFFER = 2000;

protected:
  void* createData(const void* ptr) override;
  void deleteData(void* ptr) override;

private:
  FXStringDict* insertSection(const FXWString& section);
  void parseLine(const std::string& line, const std::string& file, FXint lineno,
                 FXStringDict*& current, bool mark);

  bool modified;
};
