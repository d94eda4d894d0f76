// Alias records resolved to the items they point at: as an FSRef (LAliasRef) or a file spec
// (LAliasSpec). The handle is never owned: destroying or copying an alias object leaves it alone.
#pragma once

#include <CarbonCore/Aliases.h>
#include <CarbonCore/Resources.h>

#include <string>

class TCFString;

class LAliasBase {
public:
  LAliasBase() = default;
  explicit LAliasBase(AliasHandle hAlias) { Construct(hAlias); }
  LAliasBase(const LAliasBase& copyOf) : mhAlias(copyOf.mhAlias) {}
  LAliasBase& operator=(const LAliasBase&) = delete;
  virtual ~LAliasBase();

  virtual bool IsResolved() const { return false; }
  virtual OSErr ResolveWasChanged(Boolean* wasChanged) = 0;
  virtual bool GetFileRef(FSRef& out_file_ref) = 0;
  virtual bool GetFileSpec(FSSpec& out_file_spec) = 0;

  bool Construct(AliasHandle hAlias);
  // The 'alis' resource `resID` of the current resource file.
  bool Construct(short resID);
  AliasHandle GetAliasHandle() const { return mhAlias; }
  OSErr Resolve();
  bool GetUnixPath(std::string& s_out_unix_path);
  bool GetUnixPath(TCFString& s_out_unix_path);
  bool AddResource(short resID, ConstStr255Param name);
  bool SetResInfo(short resID, ConstStr255Param name);
  bool DetachResource();
  bool RemoveResource();
  static bool RemoveResource(short resID);

protected:
  AliasHandle mhAlias = nullptr;
};

class LAliasRef : public LAliasBase {
public:
  LAliasRef();
  explicit LAliasRef(AliasHandle hAlias);
  explicit LAliasRef(short resID);
  explicit LAliasRef(const FSRef& inRef);
  LAliasRef(const LAliasRef& copyOf);
  ~LAliasRef() override;

  void Empty();
  using LAliasBase::Construct;
  // A relative alias when `fromFile` is given; the alias counts as resolved to `inRef`.
  bool Construct(const FSRef& inRef, const FSRef* fromFile);

  bool IsResolved() const override;
  OSErr ResolveWasChanged(Boolean* wasChanged) override;
  bool GetFileRef(FSRef& out_file_ref) override;
  bool GetFileSpec(FSSpec& out_file_spec) override;

private:
  FSRef mRef;
};

class LAliasSpec : public LAliasBase {
public:
  LAliasSpec();
  explicit LAliasSpec(AliasHandle hAlias);
  explicit LAliasSpec(short resID);
  explicit LAliasSpec(const FSSpec* target);
  LAliasSpec(const LAliasSpec& copyOf);
  ~LAliasSpec() override;

  void Empty();
  using LAliasBase::Construct;
  bool Construct(const FSSpec* target, const FSSpec* fromFile);

  bool IsResolved() const override;
  OSErr ResolveWasChanged(Boolean* wasChanged) override;
  bool GetFileRef(FSRef& out_file_ref) override;
  bool GetFileSpec(FSSpec& out_file_spec) override;

private:
  FSSpec mSpec;
};
