#!/usr/bin/env bash
# Builds the tests of the threaded parts with ThreadSanitizer (preset tsan:
# only those test programs and what they link) and runs the tests of the
# parts that use threads: the worker pool and the clock, the atomic file
# writer, the HTTP client, QR decoding and the QR reader's thread, the
# database's serialisation on workers, the network peer transport's
# thread, the thumbnail workers, the video codec loader's thread, the cloud
# backends' workers and the credential store's writer. Any data race fails
# the run. JOBS=N: build and test jobs at once (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# Compiler cache keyed on paths relative to the checkout, so clones share it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
JOBS="${JOBS:-$(nproc)}"
cmake --preset tsan > /dev/null
cmake --build --preset tsan -j "$JOBS"

SUITES=(
  Clock Workers PlayerPreferences ConsoleLog
  AtomicFile AtomicFileWriter JsonPreferencesStore
  CurlHttpClient CurlHttpClientTest CurlHttpClientTransferTest FakeHttpClient NetServices SimulatedNetwork HttpCompletion
  QrCodeDecoderTest QrCodeReadTest QrCodeWriterTest QRCodeReaderTest QRCodeReaderInvertedTest QRCodeReaderOptionsTest
  ARCalibrationManagerQR PacedARCalibrationManagerQR
  EnetPeerTransportTest
  DatabaseManagerDelete DatabaseManagerEdit DatabaseManagerIds DatabaseManagerLoad DatabaseManagerPeers
  DatabaseManagerReset DatabaseManagerSave DatabaseManagerStartup DatabaseManagerTerms DatabaseSnapshot
  ThumbnailCacheFiles ThumbnailCacheKeys ThumbnailCacheStore ThumbnailGenerators ThumbnailUploads RecordThumbnails
  ImageManagerCaches ImageManagerImages ImageManagerMaking ImageManagerObjects MediaCapturePhotos
  VideoFiles
  CloudStorage FolderCloudAccounts FolderCloudSharing WebDavCloudBackend WebDavProperties AnalyticsLines
  SecureCredentials AtomicFileLeftovers
)
# Symbolized reports when the system has a symbolizer.
if [ -x /usr/bin/llvm-symbolizer ]; then export MIRVEL_TSAN_OPTIONS="external_symbolizer_path=/usr/bin/llvm-symbolizer"; fi
pattern="(^|/)($(IFS='|'; echo "${SUITES[*]}"))\\."
ctest --preset tsan -j "$JOBS" -R "$pattern"
