// Certificates made at test time, so no key material lives in the tree.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "tests/support/httpserver.h"

namespace testsupport {

namespace {

template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("certificate: ") + what);
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

}  // namespace

TlsIdentity MakeCertificate(const CertOptions& o) {
  PKey key(EVP_RSA_gen(2048));
  Check(key != nullptr, "key");
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  static std::atomic<long> serial{1000};
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(o.notBeforeDays) * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(o.notAfterDays) * 86400);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("morvane tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(o.commonName.c_str()), -1, -1,
                             0);

  PKey issuerKey;
  Cert issuerCert;
  if (o.issuer) {
    Bio kb(BIO_new_mem_buf(o.issuer->keyPem.data(), static_cast<int>(o.issuer->keyPem.size())));
    issuerKey.reset(PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, nullptr));
    Bio cb(BIO_new_mem_buf(o.issuer->certPem.data(), static_cast<int>(o.issuer->certPem.size())));
    issuerCert.reset(PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr));
    Check(issuerKey && issuerCert, "issuer");
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert.get()));
  } else {
    X509_set_issuer_name(cert.get(), name);
  }
  X509* signer = issuerCert ? issuerCert.get() : cert.get();
  if (o.isCa) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    std::string san;
    for (const auto& d : o.dnsNames) san += (san.empty() ? "DNS:" : ",DNS:") + d;
    for (const auto& ip : o.ipAddresses) san += (san.empty() ? "IP:" : ",IP:") + ip;
    if (!san.empty()) AddExtension(cert.get(), signer, NID_subject_alt_name, san);
  }
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  Check(X509_sign(cert.get(), issuerKey ? issuerKey.get() : key.get(), EVP_sha256()) > 0, "sign");

  Bio cbio(BIO_new(BIO_s_mem()));
  Bio kbio(BIO_new(BIO_s_mem()));
  Check(PEM_write_bio_X509(cbio.get(), cert.get()) == 1, "write certificate");
  Check(PEM_write_bio_PrivateKey(kbio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write key");
  return {BioText(cbio.get()), BioText(kbio.get())};
}

TlsIdentity MakeSelfSignedCertificate() { return MakeCertificate({}); }

TlsIdentity MakeCaCertificate() {
  CertOptions o;
  o.commonName = "morvane test CA";
  o.isCa = true;
  return MakeCertificate(o);
}

TlsIdentity MakeServerCertificate(const TlsIdentity& ca) {
  CertOptions o;
  o.issuer = &ca;
  return MakeCertificate(o);
}

TlsIdentity MakeExpiredCertificate(const TlsIdentity* ca) {
  CertOptions o;
  o.issuer = ca;
  o.notBeforeDays = -60;
  o.notAfterDays = -30;
  return MakeCertificate(o);
}

TlsIdentity MakeWrongNameCertificate(const TlsIdentity* ca) {
  CertOptions o;
  o.issuer = ca;
  o.commonName = "wrong.invalid";
  o.dnsNames = {"wrong.invalid"};
  o.ipAddresses = {};
  return MakeCertificate(o);
}

}  // namespace testsupport
