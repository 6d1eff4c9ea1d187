// Writing the rule image: the model objects of the rules (root, rules, default rule, exclusion
// conditions, criteria) each write their own block and ask their enabled children for theirs, and
// each has an exact size query from which the publisher sizes the memory before anything is
// written. The layout is support/RuleImageLayout.h, shared with the reader.
//
// The writer is bounded: it knows the end of its memory and raises ERuleImageOverrun before it
// would write past it, so a size query that disagrees with its writer can never overrun a mapping
// unnoticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "objectmodel/core/BOMInterfaces.h"

// Raised when a writer would pass the end of the memory its size query asked for.
class ERuleImageOverrun : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A piece of a rule's parameter string. Rules whose strings hold the same part hold the same
// piece, so that the image can write its text once, and the check value of a whole string is
// worked out from its pieces' without reading their texts again.
struct TRuleText {
  explicit TRuleText(std::string text, std::string skin = {});
  std::string Text;
  uint32_t Crc;    // CRC-32 of the text
  uint32_t Shift;  // Crc32Shift of its length
  // The skin a caption-button trigger's part draws with when it names one of its own; empty
  // for every other part (the text holds it too: equal texts have equal skins).
  std::string Skin;
};
using TRuleTextPiece = std::shared_ptr<const TRuleText>;
// A rule's pieces are never null and never empty (an empty part is no piece).
using TRuleTextPieces = std::vector<TRuleTextPiece>;

class TRuleImageStream;

// The texts of the pieces of a rule list's rules, each written once in the texts block that
// follows the list's blocks. Pieces are told apart by object first, then by text (rules taken
// over from an earlier load hold their own objects of the same texts).
class TRuleImageTexts {
 public:
  void Add(const TRuleTextPieces& pieces);
  void Add(const TRuleText& piece);
  // Bytes of the texts block; 0 when there is no text (no block is written then).
  int64_t GetBlockSize() const;
  // Where the block will be written: set before a rule names a text.
  void SetBlockStart(const uint8_t* start) { FStart = start; }
  // Offset from a block to the piece's block string (forward only: the texts follow the rules).
  int32_t OffsetFrom(const uint8_t* block, const TRuleText& piece) const;
  // Writes the block at the start set before.
  void WriteBlock(TRuleImageStream& stream) const;

 private:
  std::unordered_map<const TRuleText*, int64_t> FByObject;  // offset of the block string in the block
  std::unordered_map<std::string_view, int64_t> FByText;
  std::vector<std::string_view> FTexts;                       // in block order
  int64_t FSize = 0;                                          // of the block strings
  const uint8_t* FStart = nullptr;
};

// The position of the writer inside memory of a known size (zero-filled by the stream).
class TRuleImageStream {
 public:
  TRuleImageStream(uint8_t* begin, size_t size);

  uint8_t* Position() const { return FPosition; }
  size_t Written() const { return static_cast<size_t>(FPosition - FBegin); }
  size_t Capacity() const { return static_cast<size_t>(FEnd - FBegin); }

  // Moves past bytes bytes (zeroed) and returns where they start; raises when they do not fit.
  uint8_t* Reserve(size_t bytes);
  // Copies finished blocks (position-independent bytes) to the stream; raises when they do not fit.
  void WriteBytes(const uint8_t* bytes, size_t count);
  // Writes a block string and returns the field value (its offset from the block).
  int32_t WriteString(const uint8_t* block, std::string_view text);
  void SetBlockSize(uint8_t* block) const;
  void SetNextBlockOffset(uint8_t* block) const;
  void WriteEndBlock();

  // The texts that the rules written next name (those of their rule list); none outside a list.
  void SetTexts(const TRuleImageTexts* texts) { FTexts = texts; }
  const TRuleImageTexts* Texts() const { return FTexts; }

  // Objects that must outlive the image's readers (icon handles named in it): the publisher keeps
  // them as long as the image is the published one.
  void KeepAlive(std::shared_ptr<void> object) { FKept.push_back(std::move(object)); }
  std::vector<std::shared_ptr<void>> TakeKept() { return std::move(FKept); }

 private:
  // Moves past bytes bytes that the caller writes whole; raises when they do not fit.
  uint8_t* Take(size_t bytes);

  uint8_t* FBegin;
  uint8_t* FPosition;
  uint8_t* FEnd;
  const TRuleImageTexts* FTexts = nullptr;
  std::vector<std::shared_ptr<void>> FKept;
};

class IRuleImageWriter {
 public:
  virtual ~IRuleImageWriter() = default;
  // Writes the object's block and its enabled children at the stream's position.
  virtual void WriteImage(TRuleImageStream& stream) = 0;
  // Exactly the bytes WriteImage writes.
  virtual int32_t GetImageSize() = 0;
  // Whether a list that holds the object writes it (an enabled item, a criterion with a text).
  virtual bool IsWrittenToImage() { return true; }
};
using IRuleImageWriterPtr = std::shared_ptr<IRuleImageWriter>;

// The list of image sources that the rule dispatcher publishes, in order. Sources are held
// without ownership and asked for IRuleImageWriter at every publication.
class IRuleImageSourceList {
 public:
  virtual ~IRuleImageSourceList() = default;
  // index -1: at the end.
  virtual void AddImageSource(const std::shared_ptr<IRuleImageWriter>& source, int index) = 0;
  // Removes the last occurrence.
  virtual void RemoveImageSource(const IRuleImageWriter* source) = 0;
};

// The model root's preparation for publishing: keeps the rules' parameter strings and frees
// what publishing no longer needs.
class IRuleModelPreparer {
 public:
  virtual ~IRuleModelPreparer() = default;
  virtual void PrepareRules() = 0;
};

// The whole image of a list of sources: every source's group in order, then the end block. Used by
// the rule dispatcher; platform-free so that it can be tested without a mapping.
class TRuleImageComposer {
 public:
  void AddImageSource(const std::shared_ptr<IRuleImageWriter>& source, int index);
  void RemoveImageSource(const IRuleImageWriter* source);
  void Clear() { FSources.clear(); }
  size_t SourceCount() const { return FSources.size(); }

  // Sum of the live sources' sizes + the end block.
  int32_t GetImageSize() const;
  // Writes the image; raises ERuleImageOverrun when it does not fit the stream.
  void WriteImage(TRuleImageStream& stream) const;

 private:
  std::vector<std::weak_ptr<IRuleImageWriter>> FSources;
};

// Writes the image into a buffer exactly as large as the size query says, checking that writer
// and size query agree (ERuleImageOverrun otherwise). The mapping form: the size prefix, then the
// image.
std::vector<uint8_t> BuildRuleImageMapping(const TRuleImageComposer& composer);

// Helpers over a model object's enabled children (items taken as IEnabledItem and IsEnabled);
// 0 for a missing object or one without content. A child that is enabled but cannot write itself
// is a programming error and raises.
int32_t GetEnabledChildrenSize(const IBOMObjectPtr& object);
int WriteEnabledChildren(const IBOMObjectPtr& object, TRuleImageStream& stream);
// Files the texts of the enabled children (rules) in texts.
void AddEnabledChildrenTexts(const IBOMObjectPtr& object, TRuleImageTexts& texts);
class TWindowRule;
// Files a rule's texts: its parameter pieces and its icons' text.
void AddRuleTexts(TWindowRule& rule, TRuleImageTexts& texts);

// The children a list writes, each asked for its writer once for all the walks of an image (the
// type check of a model object is the dearest step of a walk); the item keeps its writer alive.
struct TWrittenChild {
  IBOMObjectPtr Item;
  IRuleImageWriter* Writer = nullptr;
};
using TWrittenChildren = std::vector<TWrittenChild>;
TWrittenChildren GetWrittenChildren(const IBOMObjectPtr& object);
int32_t GetWrittenChildrenSize(const TWrittenChildren& children);
int WriteWrittenChildren(const TWrittenChildren& children, TRuleImageStream& stream);

// Where the root takes the skin text of its image (the text of all skin managers). The center
// installs the skin manager pool's routine; without one the text is empty.
using TSkinTextSource = std::function<std::string()>;
void SetRuleImageSkinTextSource(TSkinTextSource source);
std::string GetRuleImageSkinText();
// Where the root has the skins its rules name made ready before an image is planned: the skin
// text must not change between an image's size query and its write. The center installs the skin
// manager pool's routine; without one nothing happens.
using TSkinPreparer = std::function<void(const std::vector<std::string>& names)>;
void SetRuleImageSkinPreparer(TSkinPreparer preparer);
void PrepareRuleImageSkins(const std::vector<std::string>& names);
