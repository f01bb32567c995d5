import './App.css';

export const PRODUCT_NAME = 'Vostral';

export function App() {
  return (
    <main className="vostral-app">
      <h1 className="vostral-app__name">{PRODUCT_NAME}</h1>
    </main>
  );
}
