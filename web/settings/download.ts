// Offers generated text as a file download; the desktop host saves it into the download folder.

export function downloadTextFile(name: string, text: string, type = 'application/json'): void {
  const blob = new Blob([text], { type });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download reads the blob after the click returns; freeing it at once could cut it off.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
