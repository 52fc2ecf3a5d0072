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
#include <sys/statvfs.h>
#include <fcntl.h>
#include <unistd.h>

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

// No name holds the decrypted bytes while the tool writes them: a file renamed over, or a link
// made to, whatever the output folder holds then is never what takes the output's name, and no
// second name keeps the bytes. The output is the user's alone (0600).
TEST_F(PgpDecrypt, NoNameHoldsTheDecryptedBytesUntilTheyAreWholeAndNothingPutInTheirWayIsTaken) {
  const QByteArray plain = QByteArray("EMP_NO\n1\n").repeated(20000);
  encrypt(u"pay.pgp"_qs, plain);
  PgpOptions o = fast();
  QStringList during;
  const QString elsewhere = work_.filePath(u"elsewhere"_qs);
  o.decrypting = [&] {
    during = leftovers();
    for (const QString& name : during) {
      ::link(out(name).toUtf8().constData(), elsewhere.toUtf8().constData());
      writeFile(work_.filePath(u"intruder"_qs), "EMP_NO\n666\n");
      ::rename(work_.filePath(u"intruder"_qs).toUtf8().constData(), out(name).toUtf8().constData());
    }
  };
  QString status;
  const QList<PgpFileResult> results =
      DecryptPgpFiles(mask(), QString(), QString(), kPassphrase, work_.filePath(u"out"_qs), status, o);
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(during, QStringList());
  EXPECT_FALSE(QFile::exists(elsewhere) && !readFile(elsewhere).isEmpty());
  ASSERT_TRUE(results[0].ok()) << results[0].status.toStdString();
  EXPECT_EQ(readFile(out(u"pay.CSV"_qs)), plain);
  struct stat st {};
  ASSERT_EQ(::lstat(out(u"pay.CSV"_qs).toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(leftovers(), QStringList{u"pay.CSV"_qs});
}

// A decryption is whole or it failed. The output folder is a small file system that fills before
// the decrypted bytes are written, in their middle, or at their last page; and a tool says it
// succeeded with fewer bytes than it announced. Each fails with its reason, nothing takes the
// output's name, nothing is left; with room again, the same file decrypts whole.
TEST_F(PgpDecrypt, ADecryptionIsWholeOrItFails) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const QString small = work_.filePath(u"small"_qs);
  ASSERT_TRUE(QDir().mkpath(small));
  if (QProcess::execute(u"mount"_qs, {u"-t"_qs, u"tmpfs"_qs, u"-o"_qs, u"size=512k"_qs, u"tmpfs"_qs, small}) != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  struct Unmount {
    QString at;
    ~Unmount() { QProcess::execute(u"umount"_qs, {at}); }
  } unmount{small};
  QByteArray plain;
  for (int i = 0; plain.size() < 16 * 4096 + 100; ++i) plain += "E" + QByteArray::number(i).rightJustified(6, '0') + ",Name " + QByteArray::number(i * 7919) + "\r\n";
  encrypt(u"pay.pgp"_qs, plain);
  const qint64 pages = (plain.size() + 4095) / 4096;
  const QString filler = small + u"/filler"_qs;
  const auto leaveFree = [&](qint64 freePages) {
    QFile::remove(filler);
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(small.toUtf8().constData(), &fs), 0);
    const qint64 space = qint64(fs.f_bavail) * qint64(fs.f_frsize) - freePages * 4096;
    ASSERT_GE(space, 0);
    writeFile(filler, QByteArray(space, '\0'));
  };
  const QString liar = work_.filePath(u"liar"_qs);
  QDir().mkpath(liar);
  ASSERT_TRUE(writeFile(liar + u"/gpg"_qs,
                        "#!/bin/sh\nIFS= read -r phrase\ncat > /dev/null\necho '[GNUPG:] PLAINTEXT_LENGTH 100' >&2\n"
                        "printf 'EMP_NO\\n1\\n'\n",
                        true));
  struct Case {
    const char* what;
    qint64 freePages;
    QString tool;
    const char* reason;
  };
  for (const Case& c : {Case{"full before it writes", 0, QString(), "could not be written whole"},
                        Case{"full in its middle", pages / 2, QString(), "could not be written whole"},
                        Case{"full at its last page", pages - 1, QString(), "could not be written whole"},
                        Case{"fewer bytes than announced", 64, liar, "where the tool announced 100"}}) {
    SCOPED_TRACE(c.what);
    leaveFree(c.freePages);
    QString status;
    QList<PgpFileResult> results = DecryptPgpFiles(mask(), c.tool, QString(), kPassphrase, small, status, fast());
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].ok()) << results[0].status.toStdString();
    EXPECT_TRUE(results[0].reason.contains(QString::fromLatin1(c.reason))) << results[0].reason.toStdString();
    EXPECT_EQ(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList{u"filler"_qs});

    QFile::remove(filler);
    results = DecryptPgpFiles(mask(), QString(), QString(), kPassphrase, small, status, fast());
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].ok()) << results[0].status.toStdString();
    EXPECT_EQ(readFile(small + u"/pay.CSV"_qs), plain);
    QFile::remove(small + u"/pay.CSV"_qs);
  }
}

// A file at the output's name is read, to tell whether it holds the very bytes decrypted, only when
// its size is theirs: a file of another size (a large one above all) is never read for it. Reads
// show in its access time, set back before each decryption.
TEST_F(PgpDecrypt, AFileAtTheOutputsNameIsReadOnlyWhenItHasTheSizeDecrypted) {
  encrypt(u"pay.pgp"_qs, "EMP_NO\n1\n");
  struct Case {
    const char* what;
    QByteArray there;
    bool read;
  };
  for (const Case& c : {Case{"the size decrypted, other bytes", "EMP_NO\n2\n", true},
                        Case{"another size", QByteArray("EMP_NO\n2\n").repeated(1000), false}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeFile(out(u"pay.CSV"_qs), c.there));
    struct stat before {};
    ASSERT_EQ(::stat(out(u"pay.CSV"_qs).toUtf8().constData(), &before), 0);
    const struct timespec times[2] = {{before.st_mtim.tv_sec - 3600, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, out(u"pay.CSV"_qs).toUtf8().constData(), times, 0), 0);
    QString status;
    const QList<PgpFileResult> results =
        DecryptPgpFiles(mask(), QString(), QString(), kPassphrase, work_.filePath(u"out"_qs), status, fast());
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].outputTaken);
    struct stat after {};
    ASSERT_EQ(::stat(out(u"pay.CSV"_qs).toUtf8().constData(), &after), 0);
    EXPECT_EQ(after.st_atim.tv_sec != before.st_mtim.tv_sec - 3600, c.read);
    QFile::remove(out(u"pay.CSV"_qs));
  }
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
