#include "core/CoreErrors.h"
#include "core/PgpDecrypt.h"
#include "platform/files/OpenFile.h"
#include "platform/files/SafeFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <vector>

using namespace vh;

namespace {

const QString kPassphrase = u"pass phrase --with-dashes"_qs;

bool writeFile(const QString& path, const QByteArray& data, bool executable = false) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(data);
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  return true;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int gpg(const QStringList& args) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(u"gpg"_qs, QStringList{u"--batch"_qs, u"--yes"_qs, u"--pinentry-mode"_qs, u"loopback"_qs} + args);
  p.waitForFinished(120000);
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

// One throwaway key in a temporary GnuPG home, shared by the tests below.
class PgpDecrypt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<QTemporaryDir>();
    savedHome_ = qgetenv("GNUPGHOME");
    qputenv("GNUPGHOME", home_->path().toLocal8Bit());
    QFile(home_->path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // No passphrase caching, so that a wrong passphrase is really tried.
    writeFile(home_->filePath(u"gpg-agent.conf"_qs), "default-cache-ttl 0\nmax-cache-ttl 0\n");
    // Under a heavily loaded machine the agent GnuPG starts for the new home can fail its first
    // start; a second try with the agent stopped in between makes the key.
    for (int attempt = 0; attempt < 3 && !keyReady_; ++attempt) {
      if (attempt > 0) QProcess::execute(u"gpgconf"_qs, {u"--kill"_qs, u"gpg-agent"_qs});
      keyReady_ = gpg({u"--passphrase"_qs, kPassphrase, u"--quick-gen-key"_qs, u"test <t@example.invalid>"_qs,
                       u"future-default"_qs, u"default"_qs, u"never"_qs}) == 0;
    }
  }
  static void TearDownTestSuite() {
    QProcess::execute(u"gpgconf"_qs, {u"--kill"_qs, u"gpg-agent"_qs});
    if (savedHome_.isNull())
      qunsetenv("GNUPGHOME");
    else
      qputenv("GNUPGHOME", savedHome_);
    home_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(keyReady_) << "could not make a test key";
    ASSERT_TRUE(QDir(work_.path()).mkpath(u"in"_qs));
    ASSERT_TRUE(QDir(work_.path()).mkpath(u"out"_qs));
  }

  QString in(const QString& name) const { return work_.filePath(u"in/"_qs + name); }
  QString out(const QString& name) const { return work_.filePath(u"out/"_qs + name); }
  QString mask() const { return work_.filePath(u"in/*.pgp"_qs); }
  void encrypt(const QString& name, const QByteArray& text) {
    const QString plain = work_.filePath(u"plain.txt"_qs);
    ASSERT_TRUE(writeFile(plain, text));
    ASSERT_EQ(gpg({u"--trust-model"_qs, u"always"_qs, u"-r"_qs, u"t@example.invalid"_qs, u"-o"_qs, in(name), u"-e"_qs,
                   plain}),
              0);
  }
  QStringList leftovers() const { return QDir(work_.filePath(u"out"_qs)).entryList(QDir::Files | QDir::Hidden); }

  PgpOptions fast() const {
    PgpOptions o;
    o.pauseMs = 0;
    return o;
  }

  QTemporaryDir work_;
  static inline std::unique_ptr<QTemporaryDir> home_;
  static inline QByteArray savedHome_;
  static inline bool keyReady_ = false;
};

TEST_F(PgpDecrypt, DecryptsEveryMatchingFile) {
  encrypt(u"pay.csv.pgp"_qs, "EMP_NO,NAME\n1,A\n");
  encrypt(u"LEAVE.PGP"_qs, "EMP_NO,DAYS\n1,2\n");
  writeFile(in(u"notes.txt"_qs), "not matched");
  QString status;
  const QList<PgpFileResult> results =
      DecryptPgpFiles(mask(), QString(), QString(), kPassphrase, work_.filePath(u"out"_qs), status, fast());
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[0].inputFile, in(u"LEAVE.PGP"_qs));  // sorted by name
  EXPECT_EQ(results[0].outputFile, out(u"LEAVE.CSV"_qs));
  EXPECT_TRUE(results[0].ok());
  EXPECT_TRUE(results[1].ok());
  EXPECT_EQ(status, u"0"_qs);
  EXPECT_EQ(readFile(out(u"pay.CSV"_qs)), QByteArray("EMP_NO,NAME\n1,A\n"));
  EXPECT_EQ(readFile(out(u"LEAVE.CSV"_qs)), QByteArray("EMP_NO,DAYS\n1,2\n"));
  EXPECT_EQ(leftovers(), (QStringList{u"LEAVE.CSV"_qs, u"pay.CSV"_qs}));
}

TEST_F(PgpDecrypt, FailuresLeaveNoOutputAndKeepTheirOwnStatus) {
  encrypt(u"a.pgp"_qs, "good\n");
  writeFile(in(u"b.pgp"_qs), "-----BEGIN PGP MESSAGE-----\n\nnot really\n-----END PGP MESSAGE-----\n");
  encrypt(u"c.pgp"_qs, "good too\n");
  QString status;
  QList<PgpFileResult> results =
      DecryptPgpFiles(mask(), QString(), QString(), kPassphrase, work_.filePath(u"out"_qs), status, fast());
  ASSERT_EQ(results.size(), 3);
  EXPECT_TRUE(results[0].ok());
  EXPECT_FALSE(results[1].ok());  // corrupt
  EXPECT_NE(results[1].status, u"0"_qs);
  EXPECT_TRUE(results[2].ok());
  EXPECT_EQ(status, u"0"_qs);  // the last file's status
  EXPECT_EQ(leftovers(), (QStringList{u"a.CSV"_qs, u"c.CSV"_qs}));

  QDir(work_.filePath(u"out"_qs)).removeRecursively();
  QDir(work_.path()).mkpath(u"out"_qs);
  results = DecryptPgpFiles(mask(), QString(), u"t@example.invalid"_qs, u"wrong"_qs, work_.filePath(u"out"_qs), status,
                            fast());
  ASSERT_EQ(results.size(), 3);
  for (const PgpFileResult& r : results) EXPECT_FALSE(r.ok()) << r.inputFile.toStdString();
  EXPECT_NE(status, u"0"_qs);
  EXPECT_TRUE(leftovers().isEmpty());
}

// Each failure carries GnuPG's own reason, and never the passphrase.
TEST_F(PgpDecrypt, AFailureSaysWhyInTheToolsOwnWords) {
  encrypt(u"good.pgp"_qs, "good\n");
  const QString good = work_.filePath(u"good.keep"_qs);  // out of the mask's way
  ASSERT_TRUE(QFile::rename(in(u"good.pgp"_qs), good));
  const QByteArray whole = readFile(good);
  const QByteArray truncated = whole.left(whole.size() / 2);
  // A file for a key this key ring does not hold, made in a key ring of its own.
  const QString otherHome = work_.filePath(u"other-home"_qs);
  QDir().mkpath(otherHome);
  QFile(otherHome).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QStringList other = {u"--homedir"_qs, otherHome};
  ASSERT_EQ(gpg(other + QStringList{u"--passphrase"_qs, u"x"_qs, u"--quick-gen-key"_qs, u"other <o@example.invalid>"_qs,
                                    u"future-default"_qs, u"default"_qs, u"never"_qs}),
            0);
  ASSERT_TRUE(writeFile(work_.filePath(u"plain.txt"_qs), "for someone else\n"));
  ASSERT_EQ(gpg(other + QStringList{u"--trust-model"_qs, u"always"_qs, u"-r"_qs, u"o@example.invalid"_qs, u"-o"_qs,
                                    work_.filePath(u"nokey.pgp"_qs), u"-e"_qs, work_.filePath(u"plain.txt"_qs)}),
            0);
  QProcess::execute(u"gpgconf"_qs, {u"--homedir"_qs, otherHome, u"--kill"_qs, u"gpg-agent"_qs});

  struct Case {
    const char* name;
    std::function<void()> make;  // leaves one file in.pgp
    QString passphrase;
    QString reasonStart;
  };
  const QString file = in(u"in.pgp"_qs);
  const std::vector<Case> cases = {
      {"wrong passphrase", [&] { QFile::copy(good, file); }, u"Bad passphrase 0123"_qs, u"wrong passphrase (gpg: "_qs},
      {"truncated", [&] { writeFile(file, truncated); }, kPassphrase, u"corrupt data or not an encrypted file"_qs},
      {"not encrypted", [&] { writeFile(file, "EMP_NO,NAME\n1,A\n"); }, kPassphrase, u"corrupt data or not an encrypted file"_qs},
      {"no key", [&] { QFile::copy(work_.filePath(u"nokey.pgp"_qs), file); }, kPassphrase, u"no secret key for the file (gpg: "_qs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(file);
    c.make();
    QString status;
    const QList<PgpFileResult> results =
        DecryptPgpFiles(mask(), QString(), QString(), c.passphrase, work_.filePath(u"out"_qs), status, fast());
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].ok());
    EXPECT_TRUE(results[0].reason.startsWith(c.reasonStart)) << results[0].reason.toStdString();
    EXPECT_FALSE(results[0].reason.contains(c.passphrase)) << results[0].reason.toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
  }
}

// The deadline is each decryption's own: the pauses between files do not count against it, so a
// run of good files whose pauses add up past the deadline decrypts every one of them.
TEST_F(PgpDecrypt, EachDecryptionHasItsOwnDeadline) {
  for (const char* name : {"a.pgp", "b.pgp", "c.pgp", "d.pgp"}) encrypt(QString::fromLatin1(name), "EMP_NO\n1\n");
  PgpOptions o;
  o.pauseMs = 1500;             // four pauses: 6 seconds
  o.decryptDeadlineMs = 5000;   // each decryption takes well under it
  QString status;
  const QList<PgpFileResult> results =
      DecryptPgpFiles(mask(), QString(), QString(), kPassphrase, work_.filePath(u"out"_qs), status, o);
  ASSERT_EQ(results.size(), 4);
  for (const PgpFileResult& r : results) EXPECT_TRUE(r.ok()) << r.inputFile.toStdString() << " " << r.status.toStdString();
  EXPECT_EQ(leftovers().size(), 4);
}

TEST_F(PgpDecrypt, SecondFileForTheSameOutputIsNotRun) {
  encrypt(u"dup.csv.pgp"_qs, "first\n");
  encrypt(u"dup.pgp"_qs, "second\n");
  QString status;
  const QList<PgpFileResult> results =
      DecryptPgpFiles(mask(), QString(), QString(), kPassphrase, work_.filePath(u"out"_qs), status, fast());
  ASSERT_EQ(results.size(), 2);
  EXPECT_TRUE(results[0].ok());
  EXPECT_FALSE(results[1].ok());
  EXPECT_TRUE(results[1].status.contains(u"already taken"_qs));
  EXPECT_EQ(status, results[1].status);
  EXPECT_EQ(readFile(out(u"dup.CSV"_qs)), QByteArray("first\n"));
}

// The tool reads the encrypted file from the open file it was given: the result names that file and
// the SHA-256 of the bytes the tool read. A file at the output's name is never written over: one
// holding the very bytes decrypted is that file's output and stays the very file it was; one
// holding other bytes (another delivery) stays as it is, and the result says the output's name is
// taken. Either way the decrypted bytes go with their work file.
TEST_F(PgpDecrypt, TheToolReadsTheFileItWasGivenAndAFileAtTheOutputsNameIsNeverWrittenOver) {
  encrypt(u"pay.pgp"_qs, "EMP_NO\n1\n");
  struct Case {
    const char* what;
    QByteArray there;  // at the output's name before the decryption
    bool kept, taken;
  };
  for (const Case& c : {Case{"nothing there", {}, false, false}, Case{"the very bytes decrypted", "EMP_NO\n1\n", true, false},
                        Case{"another delivery", "EMP_NO\n2\n", false, true}}) {
    SCOPED_TRACE(c.what);
    if (!c.there.isNull()) ASSERT_TRUE(writeFile(out(u"pay.CSV"_qs), c.there));
    const files::FileIdentity before = files::IdentityAtName(out(u"pay.CSV"_qs));
    QString status;
    const QList<PgpFileResult> results =
        DecryptPgpFiles(mask(), QString(), QString(), kPassphrase, work_.filePath(u"out"_qs), status, fast());
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results[0].ok()) << results[0].status.toStdString();
    EXPECT_EQ(results[0].input.Identity, files::IdentityAtName(in(u"pay.pgp"_qs)));
    EXPECT_EQ(results[0].input.Sha256, QCryptographicHash::hash(readFile(in(u"pay.pgp"_qs)), QCryptographicHash::Sha256));
    EXPECT_EQ(results[0].outputKept, c.kept);
    EXPECT_EQ(results[0].outputTaken, c.taken);
    EXPECT_EQ(readFile(out(u"pay.CSV"_qs)), c.there.isNull() ? QByteArray("EMP_NO\n1\n") : c.there);
    if (!c.there.isNull()) EXPECT_EQ(files::IdentityAtName(out(u"pay.CSV"_qs)), before);
    EXPECT_EQ(leftovers(), QStringList{u"pay.CSV"_qs});
    QFile::remove(out(u"pay.CSV"_qs));
  }
}

// The tool writes its output through the descriptor of a work file the run made new (0600, the
// user's alone) and holds locked while the tool writes: a sweep of leftover work files, as another
// run beside this one makes, passes over it.
TEST_F(PgpDecrypt, TheOutputIsWrittenIntoAWorkFileTheRunHoldsWhileTheToolWritesIt) {
  encrypt(u"pay.pgp"_qs, "EMP_NO\n1\n");
  PgpOptions o = fast();
  QStringList during, swept;
  struct stat st {};
  o.decrypting = [&] {
    during = leftovers();
    if (during.size() == 1) ::lstat(out(during.first()).toUtf8().constData(), &st);
    swept = files::RemoveLeftoverWorkFiles(work_.filePath(u"out"_qs));
  };
  QString status;
  const QList<PgpFileResult> results =
      DecryptPgpFiles(mask(), QString(), QString(), kPassphrase, work_.filePath(u"out"_qs), status, o);
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results[0].ok()) << results[0].status.toStdString();
  ASSERT_EQ(during.size(), 1);
  EXPECT_TRUE(QRegularExpression(u"^\\.pay\\.CSV\\.[A-Za-z0-9]{6}\\.part$"_qs).match(during.first()).hasMatch()) << during.first().toStdString();
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(swept, QStringList());
  EXPECT_EQ(readFile(out(u"pay.CSV"_qs)), QByteArray("EMP_NO\n1\n"));
  EXPECT_EQ(leftovers(), QStringList{u"pay.CSV"_qs});
}

TEST_F(PgpDecrypt, NoMatchingFiles) {
  QString status;
  EXPECT_TRUE(DecryptPgpFiles(mask(), QString(), QString(), kPassphrase, work_.filePath(u"out"_qs), status, fast()).isEmpty());
  EXPECT_EQ(status, u"ERROR 101. No PGP files exists!"_qs);
  EXPECT_TRUE(DecryptPgpFiles(work_.filePath(u"missing\\*.pgp"_qs), QString(), QString(), kPassphrase,
                              work_.filePath(u"out"_qs), status, fast())
                  .isEmpty());
  EXPECT_EQ(status, u"ERROR 101. No PGP files exists!"_qs);
}

TEST_F(PgpDecrypt, ToolFolderPassphraseNeverOnTheCommandLine) {
  encrypt(u"pay.pgp"_qs, "x\n");
  const QString tools = work_.filePath(u"tools"_qs);
  QDir().mkpath(tools);
  ASSERT_TRUE(writeFile(tools + u"/gpg2.exe"_qs, "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\nexec gpg \"$@\"\n", true));
  EXPECT_EQ(GpgProgram(tools), tools + u"/gpg2.exe"_qs);
  QString status;
  // Settings hold Windows paths: backslashes separate folders.
  const QList<PgpFileResult> results = DecryptPgpFiles(QString(mask()).replace(u'/', u'\\'), tools, QString(),
                                                       kPassphrase, work_.filePath(u"out"_qs), status, fast());
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results[0].ok()) << results[0].status.toStdString();
  const QByteArray args = readFile(tools + u"/args.txt"_qs);  // written in the tool folder, its working folder
  EXPECT_TRUE(args.contains("--passphrase-fd\n0\n"));
  EXPECT_TRUE(args.contains("--output\n-\n--decrypt\n-\n"));  // it writes its standard output, opening no name
  EXPECT_FALSE(args.contains("pass phrase"));
  EXPECT_FALSE(args.contains("--recipient"));
}

TEST_F(PgpDecrypt, MissingToolOrFolderAndHangingTool) {
  encrypt(u"a.pgp"_qs, "a\n");
  encrypt(u"b.pgp"_qs, "b\n");
  QString status;
  EXPECT_THROW(DecryptPgpFiles(mask(), work_.filePath(u"no-such-folder"_qs), QString(), kPassphrase,
                               work_.filePath(u"out"_qs), status, fast()),
               ProcessError);
  const QString tools = work_.filePath(u"hang"_qs);
  QDir().mkpath(tools);
  ASSERT_TRUE(writeFile(tools + u"/gpg"_qs, "#!/bin/sh\nexec sleep 30\n", true));
  PgpOptions o = fast();
  o.timeoutMs = 300;
  const QList<PgpFileResult> results =
      DecryptPgpFiles(mask(), tools, QString(), kPassphrase, work_.filePath(u"out"_qs), status, o);
  ASSERT_EQ(results.size(), 2);  // the second file is still tried
  for (const PgpFileResult& r : results) {
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_TRUE(r.status.contains(u"did not end"_qs)) << r.status.toStdString();
  }
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST(PgpNames, FileNameWithoutExt) {
  EXPECT_EQ(FileNameWithoutExt(FileNameWithoutExt(u"C:\\IN\\pay.csv.pgp"_qs)), u"pay"_qs);
  EXPECT_EQ(FileNameWithoutExt(FileNameWithoutExt(u"pay.pgp"_qs)), u"pay"_qs);
  EXPECT_EQ(FileNameWithoutExt(u"D:pay.csv"_qs), u"pay"_qs);
  EXPECT_EQ(FileNameWithoutExt(u"/in/noext"_qs), u"noext"_qs);
}

// A link among the encrypted files is never handed to the tool (it could point at another
// system's encrypted file); a link at an output's name is refused, never written through.
TEST_F(PgpDecrypt, LinksAreNeverFollowedInOrOut) {
  encrypt(u"elsewhere.pgp"_qs, "someone else's\n");
  ASSERT_TRUE(QFile::rename(in(u"elsewhere.pgp"_qs), work_.filePath(u"elsewhere.pgp"_qs)));
  ASSERT_TRUE(QFile::link(work_.filePath(u"elsewhere.pgp"_qs), in(u"a.pgp"_qs)));
  encrypt(u"b.pgp"_qs, "good\n");
  ASSERT_TRUE(writeFile(work_.filePath(u"private.key"_qs), "PRIVATE"));
  ASSERT_TRUE(QFile::link(work_.filePath(u"private.key"_qs), out(u"b.CSV"_qs)));
  QString status;
  const QList<PgpFileResult> results =
      DecryptPgpFiles(mask(), QString(), QString(), kPassphrase, work_.filePath(u"out"_qs), status, fast());
  ASSERT_EQ(results.size(), 2);
  EXPECT_FALSE(results[0].ok());
  EXPECT_TRUE(results[0].status.endsWith(u"not decrypted: symbolic link, not followed"_qs)) << results[0].status.toStdString();
  EXPECT_FALSE(results[1].ok());
  EXPECT_EQ(results[1].status, u"Cannot write "_qs + out(u"b.CSV"_qs) + u": symbolic link, not followed"_qs);
  EXPECT_EQ(readFile(work_.filePath(u"private.key"_qs)), QByteArray("PRIVATE"));
  EXPECT_TRUE(QFileInfo(out(u"b.CSV"_qs)).isSymLink());
  EXPECT_FALSE(QFile::exists(out(u"a.CSV"_qs)));
  EXPECT_EQ(leftovers(), QStringList{u"b.CSV"_qs});  // the link alone, no half file
}
